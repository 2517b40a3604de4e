#include "TolvaCore/Playlists/SmartPlaylist.h"

#include "TolvaCore/Foundation/LibraryAccess.h"
#include "TolvaCore/Library/Changes/LibraryChangePayload.h"
#include "TolvaCore/Library/Changes/LibraryNotifications.h"

namespace Tolva {

SmartPlaylist::SmartPlaylist(Description description, SongsQuery songsQuery)
    : Playlist(description.name, {})
    , description_(std::move(description))
    , songsQuery_(std::move(songsQuery))
{
    // The handler reaches the playlist only through its weak self-reference, which fails once
    // destruction has begun; `this` cannot dangle because the destructor ends the observation and
    // that waits for a call in flight.
    observation_ = VeskKitCore::NotificationCenter::defaultCenter().addObserver(
        LibraryNotifications::didUpdate(), nullptr, [this](const VeskKitCore::Notification& notification) {
            if (const auto self = weak_from_this().lock())
                self->libraryContentChanged(notification);
        });
}

SmartPlaylist::~SmartPlaylist()
{
    observation_.reset();
}

std::optional<SmartPlaylist::Key> SmartPlaylist::shuffleDefaultsKey() const
{
    return readLocked(shuffleDefaultsKey_);
}

void SmartPlaylist::setShuffleDefaultsKey(const std::optional<Key>& key)
{
    writeLocked(shuffleDefaultsKey_, key);
}

SongList SmartPlaylist::cachedSongs() const
{
    return readLocked(cachedSongs_);
}

SongList SmartPlaylist::songs() const
{
    SongList songs;
    PlaylistSortField field;
    PlaylistSortDirection direction;
    {
        std::lock_guard lock(stateMutex_);
        songs = cachedSongs_;
        field = sortField_;
        direction = sortDirection_;
    }
    if (field == PlaylistSortField::manual && direction == PlaylistSortDirection::ascending)
        return songs;
    return PlaylistSort::sort(std::move(songs), field, direction);
}

void SmartPlaylist::setSongs(SongList)
{
    // The songs are the query's answer only.
}

PlaylistSortField SmartPlaylist::sortField() const
{
    return readLocked(sortField_);
}

void SmartPlaylist::setSortField(PlaylistSortField field)
{
    {
        std::lock_guard lock(stateMutex_);
        if (sortField_ == field)
            return;
        sortField_ = field;
    }
    postPlaylistsUpdated();
}

PlaylistSortDirection SmartPlaylist::sortDirection() const
{
    return readLocked(sortDirection_);
}

void SmartPlaylist::setSortDirection(PlaylistSortDirection direction)
{
    {
        std::lock_guard lock(stateMutex_);
        if (sortDirection_ == direction)
            return;
        sortDirection_ = direction;
    }
    postPlaylistsUpdated();
}

bool SmartPlaylist::playsShuffled() const
{
    const auto key = shuffleDefaultsKey();
    return key && VeskKitCore::Defaults::boolFor(*key);
}

void SmartPlaylist::setPlaysShuffled(bool shuffled)
{
    if (const auto key = shuffleDefaultsKey())
        VeskKitCore::Defaults::setBool(shuffled, *key);
}

SmartPlaylist::Key SmartPlaylist::viewModeKey() const
{
    const QString suffix = description_.defaultsKey ? description_.defaultsKey->rawValue : name().value_or(QString());
    return Key(QStringLiteral("playlistViewMode.") + suffix);
}

qint64 SmartPlaylist::viewMode() const
{
    return VeskKitCore::Defaults::integerFor(viewModeKey());
}

void SmartPlaylist::setViewMode(qint64 mode)
{
    const Key key = viewModeKey();
    if (VeskKitCore::Defaults::integerFor(key) == mode)
        return;
    VeskKitCore::Defaults::setInteger(mode, key);
    postPlaylistsUpdated();
}

bool SmartPlaylist::shouldBeHidden() const
{
    return description_.isOptional && songs().empty();
}

void SmartPlaylist::refresh()
{
    auto self = shared_from_this();
    LibraryAccess::shared().runOnDatabaseQueue([self] {
        SongList answer = self->songsQuery_(*self);
        std::lock_guard lock(self->stateMutex_);
        self->cachedSongs_ = std::move(answer);
    });
}

void SmartPlaylist::refreshNow()
{
    SongList answer = songsQuery_(*this);
    std::lock_guard lock(stateMutex_);
    cachedSongs_ = std::move(answer);
}

void SmartPlaylist::libraryContentChanged(const VeskKitCore::Notification& notification)
{
    const auto payload = LibraryChangePayload::fromNotification(notification);
    if (!payload || payload->changeKind() == LibraryChangePayload::ChangeKind::fullRefresh)
        refresh();
}

void SmartPlaylist::postPlaylistsUpdated() const
{
    VeskKitCore::NotificationCenter::defaultCenter().post(LibraryNotifications::playlistsDidUpdate());
}

} // namespace Tolva
