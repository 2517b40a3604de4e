/*
 * Keeps an in-memory snapshot of the library for display. A change notice goes to scheduleReload,
 * whose timer runs reload; that reads songs, playlists and metadata, sorts them and swaps in the
 * result. The title-sorted song list is the base: albums, favourites and playlist entries are all
 * built from it. Everything is read into locals first, so a failed read leaves the members as they
 * were.
 */
#include "WatchTransfer/Watch/WatchLibraryStore.h"

#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "TolvaKernel/Watch/WatchWireNames.h"
#include "WatchTransfer/WatchLog.h"

#include <QCollator>
#include <QHash>
#include <QTimer>

#include <algorithm>

namespace Tolva {

namespace {

// The locale's order with digit runs compared by value, as a file manager lists names.
const QCollator& localizedOrder()
{
    // Built once per thread and then reused, so a later change of the system locale is not picked
    // up.
    thread_local const QCollator collator = [] {
        // The C locale would compare code points; English stands in for it, as the library's order does.
        const QLocale system = QLocale::system();
        QCollator made(system.language() == QLocale::C ? QLocale(QLocale::English) : system);
        made.setNumericMode(true);
        return made;
    }();
    return collator;
}

bool localizedLess(const QString& a, const QString& b)
{
    return localizedOrder().compare(a, b) < 0;
}

bool albumTrackLess(const SongRecord& a, const SongRecord& b)
{
    // Disc before track: disc 1 track 9 comes ahead of disc 2 track 1. Titles decide only when
    // both numbers match.
    if (a.discNumber != b.discNumber)
        return a.discNumber < b.discNumber;
    if (a.albumTrackNumber != b.albumTrackNumber)
        return a.albumTrackNumber < b.albumTrackNumber;
    return localizedLess(WatchLibraryStore::displayTitle(a), WatchLibraryStore::displayTitle(b));
}

std::optional<QString> nonEmpty(const std::optional<QString>& text)
{
    return text && !text->isEmpty() ? text : std::nullopt;
}

} // namespace

WatchLibraryStore::WatchLibraryStore(LibraryDatabase& database, VeskKitCore::ChangeSignal& libraryChanges)
    : database_(database)
{
    // The receiver announces on the main thread, the store's.
    connect(&libraryChanges, &VeskKitCore::ChangeSignal::changed, this, &WatchLibraryStore::scheduleReload);
}

QString WatchLibraryStore::displayTitle(const SongRecord& song)
{
    // An empty title or file name counts as absent, so the id is the last resort.
    if (const auto title = nonEmpty(song.title))
        return *title;
    if (const auto filename = nonEmpty(song.filename))
        return *filename;
    return song.id;
}

void WatchLibraryStore::scheduleReload()
{
    if (reloadScheduled_)
        return;
    // Later notices do not restart the timer: with the default 300 ms, notices at 0, 100 and 250
    // ms share one reload at about 300.
    reloadScheduled_ = true;
    QTimer::singleShot(reloadCoalescingInterval, this, [this] {
        // Cleared before reloading, so a notice that arrives during the reload schedules another
        // one.
        reloadScheduled_ = false;
        reload();
    });
}

std::vector<WatchLibraryStore::AlbumGroup> WatchLibraryStore::makeAlbums(const std::vector<SongRecord>& songsInOrder)
{
    std::vector<AlbumGroup> groups;
    QHash<QString, std::size_t> indexByKey;
    for (const SongRecord& song : songsInOrder) {
        const auto title = nonEmpty(song.albumTitle);
        if (!title)
            continue;
        auto artist = nonEmpty(song.albumArtistName);
        if (!artist)
            artist = nonEmpty(song.artistName);
        // The separator keeps pairs apart that would otherwise join alike, such as artist "AB"
        // with title "C" and artist "A" with title "BC".
        const QString key = artist.value_or(QString()) + QChar(0x1F) + *title;
        auto found = indexByKey.constFind(key);
        if (found == indexByKey.constEnd()) {
            // The size before the push is the new group's index. Indexes stay valid when the
            // vector grows, where pointers would not.
            found = indexByKey.insert(key, groups.size());
            groups.push_back({key, *title, artist, {}});
        }
        groups[*found].songs.push_back(song);
    }
    for (AlbumGroup& group : groups)
        std::stable_sort(group.songs.begin(), group.songs.end(), albumTrackLess);
    std::stable_sort(groups.begin(), groups.end(), [](const AlbumGroup& a, const AlbumGroup& b) {
        const int byTitle = localizedOrder().compare(a.title, b.title);
        // Albums with the same title fall back to their ids, which differ, so their order does not
        // depend on the songs' order.
        return byTitle != 0 ? byTitle < 0 : WatchWireNames::plainLess(a.id, b.id);
    });
    return groups;
}

void WatchLibraryStore::reload()
{
    ++reloadCount_;
    std::vector<SongRecord> songs;
    std::vector<PlaylistRows::StoredPlaylist> stored;
    QHash<QString, UserMetadataRecord> metadata;
    try {
        songs = database_.utility().fetchAllSongRecords();
        stored = database_.playlists().fetchPlaylists();
        std::vector<QString> ids;
        ids.reserve(songs.size());
        for (const SongRecord& song : songs)
            ids.push_back(song.id);
        metadata = database_.userMetadata().userMetadataForSongIDs(ids);
    } catch (const LibraryDatabaseError& error) {
        qCWarning(watchLog) << "watch library not reloaded:" << error.message();
        return;
    }

    // Each display title is worked out once here instead of at every comparison; the pointers rely
    // on songs staying unmodified.
    std::vector<std::pair<QString, const SongRecord*>> keyed;
    keyed.reserve(songs.size());
    for (const SongRecord& song : songs)
        keyed.emplace_back(displayTitle(song), &song);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return localizedLess(a.first, b.first); });
    std::vector<SongRecord> sorted;
    sorted.reserve(songs.size());
    for (const auto& [title, song] : keyed)
        sorted.push_back(*song);

    QHash<QString, const SongRecord*> byID;
    for (const SongRecord& song : sorted)
        byID.insert(song.id, &song);
    std::stable_sort(stored.begin(), stored.end(), [](const auto& a, const auto& b) {
        if (a.record.orderIndex != b.record.orderIndex)
            return a.record.orderIndex < b.record.orderIndex;
        return WatchWireNames::plainLess(a.record.name, b.record.name);
    });
    std::vector<Playlist> playlists;
    for (const auto& playlist : stored) {
        Playlist made{playlist.record, {}};
        for (const QString& id : playlist.songIDs) {
            // Ids without a song in the library are skipped, while a song listed twice in a
            // playlist appears twice.
            if (const SongRecord* song = byID.value(id))
                made.songs.push_back(*song);
        }
        playlists.push_back(std::move(made));
    }
    std::vector<SongRecord> favorites;
    for (const SongRecord& song : sorted) {
        const auto found = metadata.constFind(song.id);
        if (found != metadata.constEnd() && found->isFavorite)
            favorites.push_back(song);
    }

    // Compared before the moves below empty the new lists. Albums need no check of their own, as
    // they are derived from the songs alone.
    const bool same = sorted == songs_ && favorites == favorites_ && playlists == playlists_;
    songs_ = std::move(sorted);
    albums_ = makeAlbums(songs_);
    playlists_ = std::move(playlists);
    favorites_ = std::move(favorites);
    if (!same)
        changes_->announce();
}

} // namespace Tolva
