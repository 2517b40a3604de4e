/*
 * Keeps a group's sort field, direction and view mode in settings rather than in the object. The
 * getters read the setting afresh on each call, and the setters all go through storeInteger, so
 * two objects with the same key prefix share these values.
 */
#include "TolvaCore/Playlists/GroupedPlaylist.h"

#include "TolvaCore/Foundation/LibraryAccess.h"

#include "VeskKitCore/Defaults/Defaults.h"

namespace Tolva {

GroupedPlaylist::GroupedPlaylist(std::optional<QString> name, const SongList& songs, QString keyPrefix,
                                 const std::shared_ptr<LibraryAccess>& library)
    : ArchivablePlaylist(std::move(name), songs, library)
    , keyPrefix_(std::move(keyPrefix))
{
}

QString GroupedPlaylist::keyPrefixFor(const QString& kind, const QString& groupName)
{
    // The trailing dot lets a suffix be appended directly: kind "genre" and name "Jazz" give
    // "groupedPlaylist.genre.Jazz.", and the sort field is then stored under
    // "groupedPlaylist.genre.Jazz.sortField".
    return QStringLiteral("groupedPlaylist.") + kind + u'.' + groupName + u'.';
}

GroupedPlaylistPtr GroupedPlaylist::fromJson(const QJsonObject&)
{
    return nullptr;
}

qint64 GroupedPlaylist::storedInteger(const char* suffix) const
{
    return VeskKitCore::Defaults::integerFor(VeskKitCore::Defaults::Key(keyPrefix_ + QLatin1String(suffix)));
}

void GroupedPlaylist::storeInteger(const char* suffix, qint64 value)
{
    const VeskKitCore::Defaults::Key key(keyPrefix_ + QLatin1String(suffix));
    // Setting the value already in force ends here, without a write or an announcement.
    if (VeskKitCore::Defaults::integerFor(key) == value)
        return;
    VeskKitCore::Defaults::setInteger(value, key);
    // The value is stored before the announcement, so a listener that reads the setting in
    // response finds the new one. Once the library is gone the value is still stored, only
    // unannounced.
    if (const auto library = answeringLibrary())
        library->announcePlaylistsUpdated();
}

PlaylistSortField GroupedPlaylist::sortField() const
{
    return PlaylistSort::fieldOrManual(storedInteger("sortField"));
}

void GroupedPlaylist::setSortField(PlaylistSortField field)
{
    storeInteger("sortField", static_cast<qint64>(field));
}

PlaylistSortDirection GroupedPlaylist::sortDirection() const
{
    return PlaylistSort::directionOrAscending(storedInteger("sortDirection"));
}

void GroupedPlaylist::setSortDirection(PlaylistSortDirection direction)
{
    storeInteger("sortDirection", static_cast<qint64>(direction));
}

qint64 GroupedPlaylist::viewMode() const
{
    return storedInteger("viewMode");
}

void GroupedPlaylist::setViewMode(qint64 mode)
{
    storeInteger("viewMode", mode);
}

} // namespace Tolva
