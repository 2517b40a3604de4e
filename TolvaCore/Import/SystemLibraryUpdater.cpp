/*
 * Turns the system music library's items into library songs and playlists, and gathers bursts of
 * update requests into one. Imports and playlists need authorization and come back empty without
 * it. The request count and the date of the last request are shared under mutex_;
 * receiveUpdateRequest raises them, and sendUpdateRequestIfQuiet later passes them to the library
 * as a single update.
 */
#include "TolvaCore/Import/SystemLibraryUpdater.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Playlists/SystemLibraryPlaylist.h"
#include "TolvaCore/Playlists/UserPlaylist.h"

#include <QHash>

namespace Tolva {

namespace {

// The system library's playlists as playlists of the given kind, each holding the library songs its
// items name by URL, in the playlist's order.
template <class Kind>
PlaylistList playlistsOf(SystemMusicLibrary& system, const SongList& librarySongs)
{
    // If two library songs share a URL, the later one is used. A playlist item with no matching
    // song is left out, a repeated item stays repeated, and a playlist with no matches is still
    // returned, empty.
    QHash<QString, SongPtr> byURL;
    for (const SongPtr& song : librarySongs)
        byURL.insert(song->assetUrl().toString(), song);
    PlaylistList playlists;
    for (const SystemMediaPlaylist& playlist : system.playlists()) {
        SongList songs;
        for (const QUrl& url : playlist.itemURLs) {
            if (const SongPtr song = byURL.value(url.toString()))
                songs.push_back(song);
        }
        playlists.push_back(std::make_shared<Kind>(playlist.name, songs));
    }
    return playlists;
}

} // namespace

// A null system library is replaced by the unavailable one, so the other methods can use system_
// without a null check.
SystemLibraryUpdater::SystemLibraryUpdater(std::weak_ptr<Library> library, std::shared_ptr<SystemMusicLibrary> system)
    : library_(std::move(library)), system_(system ? std::move(system) : std::make_shared<UnavailableSystemMusicLibrary>()),
      lastUpdateRequestDate_(QDateTime::currentDateTimeUtc())
{
}

bool SystemLibraryUpdater::isAuthorized() const
{
    return system_->authorization() == SystemLibraryAuthorization::authorized;
}

bool SystemLibraryUpdater::hasSystemLibrarySongs() const
{
    return isAuthorized() && !system_->songs().empty();
}

// Returns null for an item that has no URL, lives in the cloud or is protected, so callers must
// check the result.
ArchivableSongPtr SystemLibraryUpdater::makeSong(const SystemMediaItem& item)
{
    if (!item.assetURL || item.isCloudItem || item.hasProtectedAsset)
        return nullptr;
    Song::Parameters parameters;
    parameters.assetUrl = *item.assetURL;
    parameters.title = item.title;
    parameters.artistName = item.artist;
    parameters.albumArtistName = item.albumArtist;
    parameters.playbackDuration = item.duration;
    parameters.composer = item.composer;
    parameters.albumTitle = item.albumTitle;
    parameters.albumTrackNumber = item.trackNumber;
    parameters.albumTrackCount = item.trackCount;
    parameters.discNumber = item.discNumber;
    parameters.discCount = item.discCount;
    parameters.dateReleased = item.releaseDate;
    // A year of 0 means the item has none, so the parameter is left unset.
    if (item.year != 0)
        parameters.yearReleased = item.year;
    parameters.partOfCompilation = item.compilation;
    parameters.genre = item.genre;
    parameters.lyrics = item.lyrics;
    ArchivableSongPtr song = ArchivableSong::make(parameters, std::nullopt, true);
    song->setPlayCount(item.playCount);
    song->setSkipCount(item.skipCount);
    return song;
}

void SystemLibraryUpdater::step(int& counter, int songsToImport, const std::function<void(double)>& progress)
{
    ++counter;
    if (progress)
        progress(static_cast<double>(counter) / (songsToImport + otherProcessProgressCount));
}

// A full import takes every item. A partial one takes only items whose URL is not in
// `librarySystemURLs` and reports the known ones in otherExistingURLs. Without authorization the
// progress still jumps to 1.0, so a waiting caller sees the end.
SystemLibraryUpdater::ImportResult SystemLibraryUpdater::performImport(bool partial, const QSet<QString>& librarySystemURLs,
                                                                       const std::function<void(double)>& progress)
{
    ImportResult result;
    if (!isAuthorized()) {
        if (progress)
            progress(1.0);
        return result;
    }
    int done = 0;
    // Stands in for the song count until the real one is known, so that the first two steps have
    // something to divide by.
    int songsToImport = 300;
    step(done, songsToImport, progress);
    const std::vector<SystemMediaItem> items = system_->songs();
    step(done, songsToImport, progress);

    // These point into `items`, which must stay alive and unchanged until the loop below is done.
    std::vector<const SystemMediaItem*> chosen;
    if (!partial) {
        for (const SystemMediaItem& item : items)
            chosen.push_back(&item);
    } else {
        // The first item with a given URL wins and items without a URL are passed over. The order
        // of the hash decides the order of the results, so it must not be relied on.
        QHash<QString, const SystemMediaItem*> firstByURL;
        for (const SystemMediaItem& item : items) {
            if (item.assetURL && !firstByURL.contains(item.assetURL->toString()))
                firstByURL.insert(item.assetURL->toString(), &item);
        }
        for (auto entry = firstByURL.begin(); entry != firstByURL.end(); ++entry) {
            if (librarySystemURLs.contains(entry.key()))
                result.otherExistingURLs.push_back(QUrl(entry.key()));
            else
                chosen.push_back(entry.value());
        }
    }
    songsToImport = static_cast<int>(chosen.size());
    for (const SystemMediaItem* item : chosen) {
        if (ArchivableSongPtr song = makeSong(*item))
            result.songs.push_back(std::move(song));
        // Refused items count as well. With 10 chosen items the counter ends at 13: two steps
        // before, ten here and one after.
        step(done, songsToImport, progress);
    }
    step(done, songsToImport, progress);
    return result;
}

PlaylistList SystemLibraryUpdater::systemLibraryPlaylists()
{
    const std::shared_ptr<Library> library = library_.lock();
    if (!isAuthorized() || !library)
        return {};
    // Matches against the library's cached songs, whereas userPlaylistsFromSystemPlaylists uses
    // the songs its caller hands in.
    return playlistsOf<SystemLibraryPlaylist>(*system_, library->lookups().cachedDatabaseSongs(true));
}

PlaylistList SystemLibraryUpdater::userPlaylistsFromSystemPlaylists(const SongList& librarySongs) const
{
    if (!isAuthorized())
        return {};
    return playlistsOf<UserPlaylist>(*system_, librarySongs);
}

void SystemLibraryUpdater::receiveUpdateRequest(const QDateTime& now)
{
    const std::lock_guard lock(mutex_);
    ++updateRequestCount_;
    lastUpdateRequestDate_ = now;
}

bool SystemLibraryUpdater::hasPendingRequest() const
{
    const std::lock_guard lock(mutex_);
    return updateRequestCount_ > 0;
}

// Returns true once the wait is over and the requests are cleared, even if the library is gone by
// then.
bool SystemLibraryUpdater::sendUpdateRequestIfQuiet(const QDateTime& now)
{
    {
        const std::lock_guard lock(mutex_);
        // The wait runs from the newest request, so each new one starts it again; exactly
        // quietSeconds is not yet enough.
        if (updateRequestCount_ == 0 || lastUpdateRequestDate_.msecsTo(now) <= static_cast<qint64>(quietSeconds * 1000))
            return false;
        updateRequestCount_ = 0;
    }
    // The lock is released first, so the library is not called with mutex_ held. A request
    // arriving now counts towards the next update.
    if (const auto library = library_.lock())
        library->updates().setNeedsUpdate();
    return true;
}

} // namespace Tolva
