#include "VeskKitCore/ReferenceDate.h"

#include <QTimeZone>

#include <cmath>

namespace VeskKitCore {

namespace {

constexpr qint64 referenceEpochMilliseconds = 978'307'200'000;
// About 285,000 years either way: far beyond any date a song has, well inside what the arithmetic holds.
constexpr double largestSeconds = 9e12;

} // namespace

double referenceSeconds(const QDateTime& date)
{
    return static_cast<double>(date.toMSecsSinceEpoch() - referenceEpochMilliseconds) / 1000.0;
}

std::optional<QDateTime> dateFromReferenceSeconds(double seconds)
{
    if (!std::isfinite(seconds) || std::fabs(seconds) > largestSeconds)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(referenceEpochMilliseconds + std::llround(seconds * 1000.0), QTimeZone::utc());
}

} // namespace VeskKitCore
