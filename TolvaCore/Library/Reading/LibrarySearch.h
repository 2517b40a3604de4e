#pragma once

#include "TolvaCore/Library/Context/LibraryContext.h"
#include "TolvaCore/Library/Reading/FoundAlbums.h"
#include "TolvaCore/Library/Reading/FoundSongs.h"
#include "TolvaCore/Library/Reading/SavedGroupNames.h"
#include "TolvaCore/Library/Reading/SongTitleIndex.h"

#include "TolvaKernel/LibraryDatabase/GroupNames.h"

#include "VeskKitCore/Dispatch/SerialQueue.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace Tolva {

class LibraryLookups;
class LibraryReadCaches;
class LibraryPlaylists;

// Exact lookups by name, in-memory searches of names, and the song title search of the database.
//
// Texts are equal when canonically equivalent (CanonicalText); "contains" for albums and artists is
// case- and diacritic-insensitive, for playlists and genres case-insensitive only. An empty query
// finds nothing, in every search: the song search included, which would otherwise list the whole
// library ("%" and "_" are matched literally, never as wildcards). With an album or artist filter the
// song search may take an empty query: it then lists every song that the filters match.
// These answer screens and intents: while a restore restart is awaited, or when the song statement
// fails (logged "searchSongRecords SQL failed: <error>"), they find nothing.
class LibrarySearch {
public:
    LibrarySearch(LibraryContext& context, LibraryLookups& lookups, LibraryReadCaches& caches, LibraryPlaylists& playlists);
    // The best entity of a search (an album, artist or playlist, or none) and its songs (or none).
    using SearchResult = std::pair<MediaEntityPtr, std::optional<SongList>>;

    // The first album of the title; with a non-blank artist name, only an album of exactly that artist.
    AlbumPtr album(const QString& title, const std::optional<QString>& artistName);
    ArtistPtr artistNamed(const QString& name);
    AlbumList searchAlbums(const QString& query);
    // As searchAlbums, with the albums found in the saved copy of a launch before made a page at a time
    // as they are read.
    FoundAlbums findAlbums(const QString& query);
    ArtistList searchArtists(const QString& query);
    // Smart playlists, then user playlists.
    PlaylistList searchPlaylists(const QString& query);
    PlaylistList searchGenres(const QString& query);
    // The playlists (or genre groupings) whose name contains the text.
    PlaylistList playlistNamed(const QString& text) { return searchPlaylists(text); }
    PlaylistList genreNamed(const QString& text) { return searchGenres(text); }
    // Songs whose title contains the query, in library row order; their objects are made a page at a
    // time as the caller reads them.
    FoundSongs searchSongs(const QString& query);
    // Narrowed by an album title and an artist (album artist, else track artist) that contain the given
    // texts, in lower case; empty filters are ignored.
    FoundSongs searchSongRecords(const QString& query, const std::optional<QString>& albumTitle,
                                 const std::optional<QString>& artistName);
    // Builds what a keystroke reads for the current library version unless it is built: the album and
    // artist lists with their folded names, and the song title index (one read of every identifier and
    // folded title). Any thread but the main one. The launch runs it in the background, and a search
    // that finds the index or the lists stale schedules it; until they are ready, songs, albums and
    // artists are searched in the database (a testing library, which prepares only when asked, makes
    // the album and artist lists on the spot instead).
    //
    // After a change that names the songs it wrote (or only touched user data), the index is patched
    // instead, by reading those songs' rows alone; the search does the same on its own when it comes
    // first, so the first keystroke after such a change scans memory. When no song came or went and
    // none changed its album or artist, the folded album and artist names carry over as well.
    void prepareSearch();
    // Runs prepareSearch on the search's own queue (never on the main thread); the queue goes with the
    // library, so no preparation outlives it.
    void prepareInBackground();
    // The launch's preparation: as prepareInBackground, but while the copy of the album and artist
    // names a launch before saved answers their searches, the whole album and artist lists wait for a
    // search of them (or a change that drops the copy) to ask: made at every launch, they would take
    // the processor and memory from the first keystroke, and no screen waits for them.
    void prepareAfterLaunch();
    // From now on every change of the library (a version bump) queues a preparation, so the first
    // keystroke after it finds the search prepared. The launch turns it on; a testing library prepares
    // only when asked.
    void prepareAfterEveryChange();
    // Maps the saved copies of the title index and of the album and artist rows on the search's own
    // queue unless an index is held; a copy stamped otherwise than the library is ignored, as always. An index held, mapped before the
    // changes announced since, is brought up to them when no song was written meanwhile.
    void loadSavedCopyInBackground();
    // Blocks until the preparations asked for before have run.
    void waitForPreparation();

    // The first artist, else album, else playlist found, with its songs; else the songs found.
    SearchResult search(const QString& query);
    // Through the asset-URL index, else the first visible song with an equal URL.
    SongPtr songWithAssetURL(const QUrl& url);
    // The first visible song whose file path contains the (non-empty) text.
    SongPtr songWithPathContaining(const QString& text);

    // Whether no song came or went and none changed its album or artist columns between `version` and
    // the current one, as the title index, brought up to date, saw; false when it cannot tell (no index
    // yet, or a change since that named no songs).
    bool groupingsUnchangedSince(std::uint64_t version);

    // Whether the caller runs on the preparation queue.
    bool isPreparing() const noexcept { return preparationQueue_.isCurrent(); }

private:
    // A change naming more songs than this, and than a quarter of the index, is followed by a full read.
    static constexpr std::size_t minimumPatchBound = 2048;
    // The stored album and artist rows written by one write of a refresh.
    static constexpr std::size_t storedGroupSlice = 4096;
    // A cached list with each entity's name folded for search, made once per library version so that
    // a keystroke only folds its query.
    template <class Entity>
    struct FoldedNames {
        std::uint64_t version = 0;
        std::vector<std::shared_ptr<Entity>> entities;
        QStringList names; // as folded, parallel to `entities`
        QStringList foldedNames;
    };
    template <class Entity>
    using FoldedSlot = std::shared_ptr<const FoldedNames<Entity>>;

    // The entities whose folded name contains the query: from the slot's list when it is made (or made
    // here, when no preparation runs in the background), else from `matching`, which reads the saved
    // copy or the database. `Result` holds either.
    template <class Entity, class Result, class List, class Name, class Matching>
    Result searchFolded(FoldedSlot<Entity>& slot, const QString& query, List list, Name name, Matching matching);
    // The slot's list when it is current (perhaps carried over by a patch of the title index), else none.
    template <class Entity>
    FoldedSlot<Entity> currentFoldedNames(FoldedSlot<Entity>& slot);
    template <class Entity, class List, class Name>
    FoldedSlot<Entity> foldedNames(FoldedSlot<Entity>& slot, List list, Name name);

    // The index of the current library version, patched up to it when the changes since allow; else
    // none.
    std::shared_ptr<const SongTitleIndex> currentTitleIndex();
    // None, the held index dropped, when a chunk of a loaded copy it reads proves damaged.
    std::shared_ptr<const SongTitleIndex> patchedTitleIndex(const std::shared_ptr<const SongTitleIndex>& held,
                                                            const LibraryEntityCache::ChangesSince& since);
    // Stops holding an index (a loaded copy) found damaged where it was read, unless another replaced
    // it: the database answers until the next preparation reads every song and saves a new copy.
    void dropDamagedTitleIndex(const std::shared_ptr<const SongTitleIndex>& damaged);
    // Checks a loaded copy whole ahead of the searches; drops it when damaged.
    void checkWhole(const std::shared_ptr<const SongTitleIndex>& loaded);
    // The database's substring search of the titles, narrowed by the filters given.
    std::vector<QString> databaseSongIds(const QString& query, const std::optional<QString>& albumTitle,
                                         const std::optional<QString>& artistName);
    // Holds `index` (read at `version`, under `stamp`) unless a newer one is held; answers the one held.
    std::shared_ptr<const SongTitleIndex> holdTitleIndex(std::shared_ptr<const SongTitleIndex> index,
                                                         std::uint64_t version, QByteArray stamp);
    // After a change that named no songs: the held index at the current version when no song row was
    // written since it was read or loaded (its stamp is the library's), else none.
    std::shared_ptr<const SongTitleIndex> withUnchangedSongs(const std::shared_ptr<const SongTitleIndex>& held);
    template <class Entity>
    void carryFoldedNames(FoldedSlot<Entity>& slot, std::uint64_t from, std::uint64_t to);
    // The library's album titles and artist names with their folds, read for the current version
    // unless held (perhaps carried over by a patch of the title index); none when the read fails.
    // What a search finds albums and artists by until the folded lists are made.
    std::shared_ptr<const GroupNames> currentGroupNames();
    // Reads every song's title, and keeps a copy beside the library for the next launch.
    void rebuildTitleIndex();
    // The copy a launch before kept, mapped at the current version when no song was written since;
    // tried once per library: a later ask (perhaps one that waited for the mapping) gets the index held.
    std::shared_ptr<const SongTitleIndex> savedTitleIndex();
    static QString savedTitleIndexPath(const LibraryDatabase& database);
    // The copy of the stored album and artist rows a launch before kept, while the library still gives
    // its key (no song written since, the same various-artists text); mapped at the first ask, dropped
    // for good once the key moved. What a search finds albums and artists by before the folded lists.
    std::shared_ptr<const SavedGroupNames> savedGroupNames();
    // Keeps a copy of the stored rows for the next launch, when they answer and the copy held is not
    // theirs. Runs after a refresh of the rows.
    void saveGroupNames();
    // Brings the album and artist rows the database keeps up to the songs' changes noted since the
    // last refresh, so that a search made before the lists are made scans them.
    void refreshStoredGroups();
    // Makes a page of found songs while the library lives.
    FoundSongs::Materializer materializer();
    bool preparesInBackground() const;
    void scheduleSearchPreparation();

    // Any thread: the index and the folded lists are immutable once made and swapped under their
    // mutexes; builds and patches run without the locks.
    std::mutex foldedMutex_;
    mutable std::mutex titleIndexMutex_;
    std::shared_ptr<const SongTitleIndex> titleIndex_;
    // The song change stamp titleIndex_ was read or loaded under; empty once patched.
    QByteArray titleIndexStamp_;
    std::atomic<bool> titleIndexScheduled_{false};
    std::atomic<bool> storedGroupsRefreshed_{false};
    // The album and artist lists wait while the saved names answer (see prepareAfterLaunch).
    std::atomic<bool> groupListsDeferred_{false};
    std::mutex savedTitleIndexMutex_;
    bool savedTitleIndexTried_ = false; // under savedTitleIndexMutex_
    // The saved album and artist rows, valid at savedGroupsVersion_ under savedGroupsKey_; released
    // once the folded lists answer.
    std::mutex savedGroupsMutex_;
    std::shared_ptr<const SavedGroupNames> savedGroups_; // under savedGroupsMutex_, as the three below
    QByteArray savedGroupsKey_;
    std::uint64_t savedGroupsVersion_ = 0;
    bool savedGroupsTried_ = false;
    FoldedSlot<Album> foldedAlbums_;
    FoldedSlot<Artist> foldedArtists_;
    // Dropped once the folded lists of a version are made.
    std::shared_ptr<const GroupNames> groupNames_;
    std::uint64_t groupNamesVersion_ = 0;
    LibraryContext& context_;
    LibraryLookups& lookups_;
    LibraryReadCaches& caches_;
    LibraryPlaylists& playlists_;
    // Last, so that it goes first: its destruction waits for a running preparation, which uses the rest.
    VeskKitCore::SerialQueue preparationQueue_;
};

} // namespace Tolva
