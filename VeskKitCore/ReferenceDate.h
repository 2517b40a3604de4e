#pragma once

#include <QDateTime>

#include <optional>

namespace VeskKitCore {

// Dates as numbers of seconds since 2001-01-01 00:00:00 UTC, the form stored files and other machines use.
double referenceSeconds(const QDateTime& date);
// Millisecond precision; nothing for a number that is not finite or lies past what a date can hold.
std::optional<QDateTime> dateFromReferenceSeconds(double seconds);

} // namespace VeskKitCore
