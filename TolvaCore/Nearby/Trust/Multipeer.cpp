/*
 * Gives the shared enumerations and the user-state categories their text forms and reads them
 * back. The enumerations go through one table each for both directions, so the two cannot drift
 * apart; the categories travel as a small JSON object.
 */
#include "TolvaCore/Nearby/Trust/Multipeer.h"

#include "TolvaCore/Nearby/Trust/RawNames.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace Tolva::Multipeer {
namespace {

// The number in the type is the count of rows, so it has to grow with the table.
constexpr RawNames<ShareType, 5> shareTypes{{
    {ShareType::browse, u"browse"},
    {ShareType::download, u"download"},
    {ShareType::trust, u"trust"},
    {ShareType::pair, u"pair"},
    {ShareType::pairRequested, u"pairRequested"},
}};

constexpr RawNames<PairRequestOutcome, 4> outcomes{{
    {PairRequestOutcome::accepted, u"accepted"},
    {PairRequestOutcome::declined, u"declined"},
    {PairRequestOutcome::peerLost, u"peerLost"},
    {PairRequestOutcome::cancelled, u"cancelled"},
}};

} // namespace

QString rawValue(ShareType type) { return rawName(shareTypes, type); }
std::optional<ShareType> shareTypeFromRaw(const QString& raw) { return fromRawName(shareTypes, raw); }
QString rawValue(PairRequestOutcome outcome) { return rawName(outcomes, outcome); }
std::optional<PairRequestOutcome> pairRequestOutcomeFromRaw(const QString& raw) { return fromRawName(outcomes, raw); }

// Favourites without play history gives {"favorites":true,"playHistory":false}.
QString RestoreUserStateCategories::encoded() const
{
    const QJsonObject object{{QStringLiteral("favorites"), favorites}, {QStringLiteral("playHistory"), playHistory}};
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::optional<RestoreUserStateCategories> RestoreUserStateCategories::decode(const QString& text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    // If the text is not a JSON object, object() is empty and both values are undefined, so
    // reading them before the check below does no harm.
    const QJsonValue favorites = document.object().value(QStringLiteral("favorites"));
    const QJsonValue playHistory = document.object().value(QStringLiteral("playHistory"));
    // A missing key or a value such as 1 or "true" refuses the whole text, so that a category is
    // not taken as false by mistake.
    if (!document.isObject() || !favorites.isBool() || !playHistory.isBool())
        return std::nullopt;
    return RestoreUserStateCategories{favorites.toBool(), playHistory.toBool()};
}

} // namespace Tolva::Multipeer
