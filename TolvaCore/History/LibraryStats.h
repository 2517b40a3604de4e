#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QDateTime>
#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace Tolva {

class Library;
class ListeningHistory;
class ListeningStats;
class KeptTally;
class LibraryTally;

// Ready-made statistics of the library: most and recently played songs, albums and artists, the songs
// and albums in heavy rotation (plays weighted by age with a half-life of a week), and listening time.
// The eight lists are cached until the next recorded play or an explicit clearing.
//
// Where state lives: the caches behind `mutex_`, with a generation that every clearing raises; a
// computation runs on the caller's thread outside the lock and stores its answer only when no
// clearing came in between. Heavy-rotation caches are kept per window. Calls may come from any thread
// except the access queues of the history and the statistics.
class LibraryStats {
public:
    static constexpr double defaultHalfLife = 604800;
    static constexpr double defaultWindow = 2592000;

    using LibrarySource = std::function<std::shared_ptr<Library>()>;
    // Reads the history and totals it is lent, which outlive it.
    LibraryStats(const ListeningHistory& history, const ListeningStats& stats, LibrarySource library,
                 bool observeEvents);
    ~LibraryStats();

    SongList mostPlayedSongs(int limit);
    SongList recentlyPlayedSongs(int limit);
    AlbumList mostPlayedAlbums(int limit);
    AlbumList recentlyPlayedAlbums(int limit);
    ArtistList mostPlayedArtists(int limit);
    ArtistList recentlyPlayedArtists(int limit);
    // Window in seconds; none is 30 days.
    SongList heavyRotationSongs(int limit, std::optional<double> window = std::nullopt);
    AlbumList heavyRotationAlbums(int limit, std::optional<double> window = std::nullopt);

    double todayListenMinutes() const;
    double listenMinutes(const QDateTime& on) const;
    double listenMinutes(const QDateTime& from, const QDateTime& to) const;
    double allTimeListenMinutes() const;
    std::vector<std::pair<SongPtr, double>> topListenedSongs(int limit);

    static qint64 totalPlayCount(const CollectionEntity& collection);
    static std::optional<QDateTime> lastPlayedDate(const CollectionEntity& collection);

    // Clears every cache now; the next read of each list computes it again.
    void invalidateCaches();

private:
    // Per window; lists without a window use 0.
    template <class List>
    using Cache = std::map<double, List>;
    struct Caches {
        Cache<SongList> mostPlayedSongs, recentlyPlayedSongs, heavyRotationSongs;
        Cache<AlbumList> mostPlayedAlbums, recentlyPlayedAlbums, heavyRotationAlbums;
        Cache<ArtistList> mostPlayedArtists, recentlyPlayedArtists;
    };
    template <class List>
    List cached(Cache<List> Caches::*slot, double window, int limit, const std::function<List(int)>& compute);
    // The album and artist tally behind the most played lists, kept in step with the library's
    // changes (the one its list manager follows too); plays and likes are read again after a clearing.
    // None when the database cannot be read.
    std::shared_ptr<const LibraryTally> tally(Library& library);
    // Song identifiers with their scores, in the order first seen.
    std::vector<std::pair<SongPtr, double>> heavyRotationScores(double window) const;

    const ListeningHistory& history_;
    const ListeningStats& stats_;
    const LibrarySource library_;
    std::mutex mutex_;
    std::uint64_t generation_ = 0;
    Caches caches_;
    // Of the library it was lent for.
    std::weak_ptr<Library> tallyLibrary_;
    std::shared_ptr<KeptTally> tally_;
    // The history's events reach the caches through this; its end ends them.
    QObject receiver_;
};

} // namespace Tolva
