/*
 * Computes play statistics from the library database, an album and artist tally and the listening
 * history, and caches the ranked lists. A list request looks in its cache under the lock, computes
 * outside it on a miss, and stores the answer if no clearing intervened. Heavy rotation starts
 * from history events, turns them into scores per song and resolves these to songs or albums.
 * Listening times and the sums over a collection bypass the caches. A recorded play, when
 * observed, or an explicit call clears the caches and raises the generation.
 */
#include "TolvaCore/History/LibraryStats.h"

#include "TolvaCore/History/ListeningHistory.h"
#include "TolvaCore/History/ListeningStats.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/Tally/KeptTally.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/CollectionEntity.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Console.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace Tolva {

namespace {

template <class List>
List firstOf(const List& list, int limit)
{
    // A negative limit counts as 0; without the clamp, -1 would become a huge unsigned number and
    // return the whole list.
    const auto count = std::min(list.size(), static_cast<std::size_t>(std::max(limit, 0)));
    return List(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(count));
}

double effectiveWindow(std::optional<double> window)
{
    return window.value_or(LibraryStats::defaultWindow);
}

// Rows of the library database, none while a restore restart is awaited or without a database.
template <class Row, class Query>
std::vector<Row> rows(Library& library, const char* name, Query query)
{
    if (library.isAwaitingRestoreRestart())
        return {};
    const auto database = library.database();
    if (!database)
        return {};
    try {
        return query(*database);
    } catch (const std::exception& error) {
        // A failed query is logged and gives an empty list. Such a list does not satisfy a
        // positive limit in the cache, so the next request tries the query again.
        library.warningLog(QString::fromLatin1(name) + QStringLiteral(" SQL failed: ") + QString::fromUtf8(error.what()));
        return {};
    }
}

} // namespace

LibraryStats::LibraryStats(const ListeningHistory& history, const ListeningStats& stats, LibrarySource library,
                           bool observeEvents)
    : history_(history), stats_(stats), library_(std::move(library))
{
    // The lambda uses this object, so the connection is tied to the receiver. That is the last
    // member and so the first destroyed, which ends the connection while the caches and the mutex
    // still exist. Without observing, the owner has to clear the caches itself.
    if (observeEvents)
        QObject::connect(&history.events(), &HistoryEvents::eventRecorded, &receiver_, [this] { invalidateCaches(); });
}

LibraryStats::~LibraryStats() = default;

// The slot is a pointer to member, so one routine serves all the lists. The lock is not held
// during the computation, so two callers may compute the same list at once, and the later store
// replaces the earlier.
template <class List>
List LibraryStats::cached(Cache<List> Caches::*slot, double window, int limit, const std::function<List(int)>& compute)
{
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        const Cache<List>& cache = caches_.*slot;
        // A longer kept list answers a shorter request: 20 kept songs serve a limit of 10. A limit
        // of 50 is computed anew and replaces them, since 20 may only be where the earlier request
        // was cut.
        if (const auto hit = cache.find(window); hit != cache.end() && hit->second.size() >= static_cast<std::size_t>(std::max(limit, 0)))
            return firstOf(hit->second, limit);
        generation = generation_;
    }
    // If the generation was 4 at the look-up and a clearing makes it 5 during this call, the
    // answer is not stored, but the caller still receives it.
    List computed = compute(limit);
    {
        std::lock_guard lock(mutex_);
        // A clearing that came in meanwhile wins over this answer.
        if (generation == generation_)
            (caches_.*slot)[window] = computed;
    }
    return computed;
}

SongList LibraryStats::mostPlayedSongs(int limit)
{
    return cached<SongList>(&Caches::mostPlayedSongs, 0, limit, [this](int count) {
        const auto library = library_();
        return library ? library->lists().topPlayedSongRecords(count) : SongList{};
    });
}

SongList LibraryStats::recentlyPlayedSongs(int limit)
{
    return cached<SongList>(&Caches::recentlyPlayedSongs, 0, limit, [this](int count) {
        const auto library = library_();
        return library ? library->lists().recentlyPlayedSongRecords(count) : SongList{};
    });
}

// Reuses the kept tally as long as it belongs to the given library, and takes another when the
// library was replaced. The working pointer keeps the tally alive after the lock is released, even
// if another thread swaps it meanwhile.
std::shared_ptr<const LibraryTally> LibraryStats::tally(Library& library)
{
    if (library.isAwaitingRestoreRestart())
        return nullptr;
    const auto database = library.database();
    if (!database)
        return nullptr;
    std::shared_ptr<KeptTally> kept;
    {
        std::lock_guard lock(mutex_);
        // The weak pointer locks to null once its library is gone, so a new library that happens
        // to sit at the old address is not mistaken for it.
        if (tally_ && tallyLibrary_.lock().get() == &library)
            kept = tally_;
    }
    if (!kept) {
        // Taken and dropped outside the lock: making one observes, which takes the notification
        // center's own lock. The library's tally is lent to its list manager too.
        const auto made = KeptTally::of(library.weak_from_this().lock());
        // Declared before the lock so that it is destroyed after it: the replaced tally is then
        // dropped with the mutex already free.
        std::shared_ptr<KeptTally> replaced;
        std::lock_guard lock(mutex_);
        // Asked again because another thread may have put a tally in place since the first look.
        // If it fits this library, that one wins and the one just made is dropped.
        if (!tally_ || tallyLibrary_.lock().get() != &library) {
            replaced = std::exchange(tally_, made);
            tallyLibrary_ = library.weak_from_this();
        }
        kept = tally_;
    }
    try {
        // The read runs without the mutex, so a slow query does not hold up cache hits or
        // clearings.
        return kept->current(*database);
    } catch (const std::exception& error) {
        library.warningLog(QStringLiteral("libraryTally SQL failed: ") + QString::fromUtf8(error.what()));
        return nullptr;
    }
}

AlbumList LibraryStats::mostPlayedAlbums(int limit)
{
    return cached<AlbumList>(&Caches::mostPlayedAlbums, 0, limit, [this](int count) {
        AlbumList albums;
        const auto library = library_();
        const auto counted = library ? tally(*library) : nullptr;
        if (!counted)
            return albums;
        // The keys come ranked and the albums keep that order. A key without an album is skipped,
        // so 10 keys may yield 9 albums; a later request for 10 then computes again, while one for
        // 9 is served from the cache.
        for (const QString& key : counted->mostPlayedAlbumKeys(count)) {
            if (AlbumPtr album = library->lookups().albumForKey(key))
                albums.push_back(std::move(album));
        }
        return albums;
    });
}

AlbumList LibraryStats::recentlyPlayedAlbums(int limit)
{
    return cached<AlbumList>(&Caches::recentlyPlayedAlbums, 0, limit, [this](int count) {
        const auto library = library_();
        return library ? library->entities().albumsForRows(rows<AlbumRow>(*library, "recentlyPlayedAlbumRecords", [&](const LibraryDatabase& database) {
            return database.picks().recentlyPlayedAlbumRows(count);
        })) : AlbumList{};
    });
}

namespace {

ArtistList artistsForRows(Library& library, const std::vector<ArtistRow>& rows)
{
    std::vector<QString> names;
    names.reserve(rows.size());
    for (const ArtistRow& row : rows)
        names.push_back(row.name);
    // Only the names of the rows are used, handed over in row order.
    return library.entities().artistsForNames(names);
}

} // namespace

ArtistList LibraryStats::mostPlayedArtists(int limit)
{
    return cached<ArtistList>(&Caches::mostPlayedArtists, 0, limit, [this](int count) {
        const auto library = library_();
        const auto counted = library ? tally(*library) : nullptr;
        // No library and an unreadable tally both end as an empty list.
        return counted ? library->entities().artistsForNames(counted->mostPlayedArtistNames(count)) : ArtistList{};
    });
}

ArtistList LibraryStats::recentlyPlayedArtists(int limit)
{
    return cached<ArtistList>(&Caches::recentlyPlayedArtists, 0, limit, [this](int count) {
        const auto library = library_();
        return library ? artistsForRows(*library, rows<ArtistRow>(*library, "recentlyPlayedArtistRecords", [&](const LibraryDatabase& database) {
            return database.picks().recentlyPlayedArtistRows(count);
        })) : ArtistList{};
    });
}

// Each play within the window adds a weight that halves every 604800 seconds: 1 for a play just
// now, 0.5 after 7 days, 0.25 after 14. A song played now and a week ago scores 1.5, more than one
// played once today.
std::vector<std::pair<SongPtr, double>> LibraryStats::heavyRotationScores(double window) const
{
    const QDateTime cutoff = VeskKitCore::Clock::current().now().addMSecs(static_cast<qint64>(-window * 1000.0));
    const std::vector<PlayEvent> events = history_.events(cutoff);
    const QDateTime now = VeskKitCore::Clock::current().now();
    // Maps an identifier to its index in the score vector. The vector, not the hash, sets the
    // order of the result, because a hash has no dependable order and equal scores would otherwise
    // change places between runs.
    QHash<QString, std::size_t> positions;
    std::vector<std::pair<QString, double>> scores;
    for (const PlayEvent& event : events) {
        const double age = static_cast<double>(event.timestamp.msecsTo(now)) / 1000.0;
        const double weight = std::exp2(-age / defaultHalfLife);
        auto at = positions.find(event.songIdentifier);
        if (at == positions.end()) {
            at = positions.insert(event.songIdentifier, scores.size());
            scores.emplace_back(event.songIdentifier, 0.0);
        }
        scores[*at].second += weight;
    }
    std::vector<std::pair<SongPtr, double>> songs;
    const auto library = library_();
    if (!library)
        return songs;
    for (const auto& [identifier, score] : scores) {
        // Identifiers that the library no longer resolves are left out, so the songs returned are
        // not null and callers use them without a test.
        if (SongPtr song = library->lookups().songForId(identifier))
            songs.emplace_back(std::move(song), score);
    }
    return songs;
}

SongList LibraryStats::heavyRotationSongs(int limit, std::optional<double> window)
{
    // The default is filled in before the cache is asked, so no window and an explicit 2592000
    // share one entry.
    const double span = effectiveWindow(window);
    return cached<SongList>(&Caches::heavyRotationSongs, span, limit, [this, span](int count) {
        auto scored = heavyRotationScores(span);
        // A stable sort leaves songs with equal scores in the order first seen. The cut to the
        // limit has to come after it, as the scores arrive unsorted.
        std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        SongList songs;
        for (auto& [song, score] : scored)
            songs.push_back(std::move(song));
        return firstOf(songs, count);
    });
}

AlbumList LibraryStats::heavyRotationAlbums(int limit, std::optional<double> window)
{
    const double span = effectiveWindow(window);
    return cached<AlbumList>(&Caches::heavyRotationAlbums, span, limit, [this, span](int count) {
        std::vector<std::pair<AlbumPtr, double>> albums;
        for (const auto& [song, score] : heavyRotationScores(span)) {
            AlbumPtr album = song->album();
            if (!album)
                continue;
            // Albums are told apart by object identity.
            const auto same = std::find_if(albums.begin(), albums.end(), [&](const auto& entry) { return entry.first == album; });
            // An album's score is the sum over its songs: two songs at 1.5 and 0.5 give 2.0 and
            // pass an album whose single song scores 1.8. Songs without an album were skipped
            // above.
            if (same != albums.end())
                same->second += score;
            else
                albums.emplace_back(std::move(album), score);
        }
        std::stable_sort(albums.begin(), albums.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        AlbumList result;
        for (auto& [album, score] : albums)
            result.push_back(std::move(album));
        return firstOf(result, count);
    });
}

double LibraryStats::todayListenMinutes() const
{
    return stats_.todayListenTime();
}

double LibraryStats::listenMinutes(const QDateTime& on) const
{
    return stats_.listenMinutes(on);
}

double LibraryStats::listenMinutes(const QDateTime& from, const QDateTime& to) const
{
    return stats_.listenMinutes(from, to);
}

double LibraryStats::allTimeListenMinutes() const
{
    return stats_.allTimeListenMinutes();
}

std::vector<std::pair<SongPtr, double>> LibraryStats::topListenedSongs(int limit)
{
    std::vector<std::pair<SongPtr, double>> result;
    const auto library = library_();
    if (!library)
        return result;
    // Read anew on each call, not cached. The limit is applied before identifiers are resolved, so
    // songs missing from the library shorten the list and no others move up.
    for (const auto& [identifier, seconds] : stats_.topSongs(static_cast<std::size_t>(std::max(limit, 0)))) {
        if (SongPtr song = library->lookups().songForId(identifier))
            result.emplace_back(std::move(song), seconds);
    }
    return result;
}

qint64 LibraryStats::totalPlayCount(const CollectionEntity& collection)
{
    qint64 total = 0;
    // An empty song pointer adds 0 instead of being followed.
    for (const SongPtr& song : collection.songs())
        total += song ? song->playCount() : 0;
    return total;
}

std::optional<QDateTime> LibraryStats::lastPlayedDate(const CollectionEntity& collection)
{
    std::optional<QDateTime> latest;
    for (const SongPtr& song : collection.songs()) {
        const auto played = song ? song->dateLastPlayed() : std::nullopt;
        // Invalid dates are passed over, so they can neither win nor block a later valid one. The
        // result stays unset when no song has a valid date, as with an empty collection.
        if (played && played->isValid() && (!latest || *played > *latest))
            latest = played;
    }
    return latest;
}

void LibraryStats::invalidateCaches()
{
    std::lock_guard lock(mutex_);
    // Raised under the same lock that empties the caches, so a computation begun earlier cannot
    // store its outdated list afterwards.
    ++generation_;
    caches_ = Caches{};
    if (tally_)
        tally_->noteUserDataChange();
}

} // namespace Tolva
