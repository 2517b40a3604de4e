/*
 * Keeps the watch selection in the defaults as compact JSON and reads it back strictly. store
 * writes what encoded makes; load passes the stored bytes through decoded and takes a default
 * selection when there are none or any part does not fit, so a damaged value is not half applied.
 */
#include "WatchTransfer/Sync/WatchSyncSelection.h"

#include "VeskKitCore/Defaults/Defaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Tolva {

QByteArray WatchSyncSelection::encoded() const
{
    QJsonObject scopeObject;
    if (scope.isLibrary()) {
        scopeObject.insert(QStringLiteral("library"), QJsonObject());
    } else {
        QJsonArray ids;
        for (const QString& id : *scope.playlistIDs)
            ids.append(id);
        scopeObject.insert(QStringLiteral("playlists"), QJsonObject{{QStringLiteral("_0"), ids}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("capacityMB"), capacityMB}, {QStringLiteral("scope"), scopeObject}})
        .toJson(QJsonDocument::Compact);
}

std::optional<WatchSyncSelection> WatchSyncSelection::decoded(const QByteArray& json)
{
    // Malformed JSON gives an empty object, which the capacity check below refuses.
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    const QJsonValue capacity = object.value(QStringLiteral("capacityMB"));
    const QJsonValue scope = object.value(QStringLiteral("scope"));
    // toInteger gives 0 for a number with a fraction, so 1.5 is compared with 0 and refused.
    if (!capacity.isDouble() || capacity.toDouble() != double(capacity.toInteger()) || !scope.isObject())
        return std::nullopt;
    const QJsonObject scopeObject = scope.toObject();
    const bool library = scopeObject.contains(QStringLiteral("library"));
    const bool playlists = scopeObject.contains(QStringLiteral("playlists"));
    // Equal means both or neither scope is named.
    if (library == playlists)
        return std::nullopt;
    WatchSyncSelection selection;
    selection.capacityMB = capacity.toInteger();
    if (library) {
        if (!scopeObject.value(QStringLiteral("library")).isObject())
            return std::nullopt;
        // The scope is not set here: this relies on a default selection meaning the whole library.
        return selection;
    }
    const QJsonValue ids = scopeObject.value(QStringLiteral("playlists")).toObject().value(QStringLiteral("_0"));
    if (!ids.isArray())
        return std::nullopt;
    std::vector<QString> playlistIDs;
    for (const QJsonValue& id : ids.toArray()) {
        // One entry of another type refuses the whole selection; an empty list is accepted and
        // selects no songs.
        if (!id.isString())
            return std::nullopt;
        playlistIDs.push_back(id.toString());
    }
    selection.scope = Scope::playlists(std::move(playlistIDs));
    return selection;
}

WatchSyncSelection WatchSyncSelection::load()
{
    const auto data = VeskKitCore::Defaults::dataFor(VeskKitCore::Defaults::Key(QString::fromLatin1(defaultsKey)));
    if (!data)
        return {};
    return decoded(*data).value_or(WatchSyncSelection{});
}

void WatchSyncSelection::store() const
{
    VeskKitCore::Defaults::setData(encoded(), VeskKitCore::Defaults::Key(QString::fromLatin1(defaultsKey)));
}

} // namespace Tolva
