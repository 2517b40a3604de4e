/*
 * Turns requests from outside the window into library entities and gives playlists their sidebar
 * keys. A request's type string goes through activityKind, and the kind it yields goes to find
 * together with the request's values. For playlists, find leaves the choice among several matches
 * to playlistNamed.
 */
#include "Tolva/Common/WindowRequests.h"

#include "TolvaCore/Foundation/CoreLabels.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/Reading/LibrarySearch.h"
#include "TolvaCore/Playlists/UserPlaylist.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Playlist.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

namespace Tolva::WindowRequests {

std::optional<ActivityKind> activityKind(const QString& type)
{
    const QString& prefix = CoreLabels::reverseDomainPrefix();
    if (!type.startsWith(prefix))
        return std::nullopt;
    // With the prefix "org.tolva", the long form leaves ".Tolva.viewAlbum". Dropping six
    // characters, not seven, keeps the second dot, so both forms end as ".viewAlbum".
    QStringView suffix = QStringView(type).mid(prefix.size());
    // The documented form names the program after the prefix ("org.tolva.Tolva.viewAlbum"); the short
    // form ("org.tolva.viewAlbum") is still taken from callers that learned it.
    if (suffix.startsWith(u".Tolva."))
        suffix = suffix.mid(6);
    if (suffix == u".viewAlbum")
        return ActivityKind::album;
    if (suffix == u".viewArtist")
        return ActivityKind::artist;
    if (suffix == u".viewPlaylist")
        return ActivityKind::playlist;
    return std::nullopt;
}

// For "Mix" among "Road Mix", "mix" and "Mix", the loop notes the first two as fallbacks and
// returns the third at once. Without the third it returns "mix". An empty list gives null.
PlaylistPtr playlistNamed(const PlaylistList& found, const QString& name)
{
    PlaylistPtr first;
    PlaylistPtr caseless;
    for (const PlaylistPtr& playlist : found) {
        if (!playlist)
            continue;
        const QString title = playlist->name().value_or(QString());
        if (title == name)
            return playlist;
        if (!caseless && title.compare(name, Qt::CaseInsensitive) == 0)
            caseless = playlist;
        if (!first)
            first = playlist;
    }
    return caseless ? caseless : first;
}

MediaEntityPtr find(Library& library, ActivityKind kind, const QVariantMap& userInfo)
{
    const QVariant nameValue = userInfo.value(QStringLiteral("name"));
    // The type is checked before the text is read, so a number is refused and not converted into a
    // name.
    if (nameValue.typeId() != QMetaType::QString || nameValue.toString().isEmpty())
        return nullptr;
    const QString name = nameValue.toString();
    switch (kind) {
    case ActivityKind::album: {
        const QVariant artist = userInfo.value(QStringLiteral("artist"));
        return library.search().album(name, artist.typeId() == QMetaType::QString ? std::optional<QString>(artist.toString()) : std::nullopt);
    }
    case ActivityKind::artist:
        return library.search().artistNamed(name);
    case ActivityKind::playlist:
        return playlistNamed(library.search().playlistNamed(name), name);
    }
    return nullptr;
}

QString playlistKey(const Playlist& playlist)
{
    // The two prefixes keep a smart playlist's name from ever equalling a user playlist's
    // identifier.
    if (const auto* user = dynamic_cast<const UserPlaylist*>(&playlist))
        return QStringLiteral("user:") + user->uuid();
    return QStringLiteral("smart:") + playlist.name().value_or(QString());
}

} // namespace Tolva::WindowRequests
