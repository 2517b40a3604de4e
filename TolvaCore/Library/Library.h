#pragma once

#include "TolvaCore/Library/Changes/LibraryChangeNotifications.h"
#include "TolvaCore/Library/Changes/LibraryLaunchTasks.h"
#include "TolvaCore/Library/Changes/LibraryMirror.h"
#include "TolvaCore/Library/Changes/LibraryMutations.h"
#include "TolvaCore/Library/Changes/LibraryUpdates.h"
#include "TolvaCore/Library/Changes/RemovalSafeguard.h"
#include "TolvaCore/Library/Changes/UpdateOperationQueue.h"
#include "TolvaCore/Library/Context/LibraryContext.h"
#include "TolvaCore/Library/Entities/LibraryEntities.h"
#include "TolvaCore/Library/LibraryHolder.h"
#include "TolvaCore/Library/Export/LibraryJSONWriter.h"
#include "TolvaCore/Library/Presentation/LibraryBrowsing.h"
#include "TolvaCore/Library/Presentation/LibrarySectionedViews.h"
#include "TolvaCore/Library/Presentation/LibrarySections.h"
#include "TolvaCore/Library/Reading/LibraryLists.h"
#include "TolvaCore/Library/Reading/LibraryLookups.h"
#include "TolvaCore/Library/Reading/LibraryPlaylists.h"
#include "TolvaCore/Library/Reading/LibraryReadCaches.h"
#include "TolvaCore/Library/Reading/LibrarySearch.h"
#include "TolvaCore/Library/Stores/LyricsStorage.h"
#include "TolvaCore/Library/Stores/PlaylistMetadataStorage.h"
#include "TolvaCore/Library/Stores/UserMetadataStorage.h"

#include "TolvaKernel/LibraryDatabase/PlayEvent.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace Tolva {

// The one library object of the process, through which every screen and service reads and changes the
// user's songs, albums, artists and playlists. It is a small facade over the services it owns: each
// service is made with the shared context (database, queues, entity cache, neighbours) and exactly the
// other services it calls, and none reaches back through this class.
//
// Made only through create() (or makeForTesting()), owned by shared pointers: the songs, albums and
// artists it hands out refer back to it weakly, and work it queues runs only while it lives.
class Library final : public std::enable_shared_from_this<Library> {
public:
    using ArtistType = Artist;
    using AlbumType = Album;
    using SongType = Song;
    using PlaylistType = Playlist;

    ~Library();

    // The entity-cache version of a library held weakly; none when it is gone. Lazily fetched values of
    // albums and artists are stamped with it.
    static std::optional<std::uint64_t> entityVersionStamp(const std::weak_ptr<Library>& library);

    // Builds a library and runs its second stage, with the services `neighbours` make (the library keeps
    // them). The new library fills `holder` before that stage runs, so the parts made before it find it
    // from then on. It lives while its callers hold it, and no longer. The database is opened on the
    // database queue; the caller does not wait for it.
    static std::shared_ptr<Library> create(bool requestingUpdate);
    static std::shared_ptr<Library> create(LibraryConfiguration configuration, LibraryNeighbourFactories neighbours = {},
                                           const std::shared_ptr<LibraryHolder>& holder = {});
    // A testing library on its own database (in memory unless a location is given) seeded with the
    // songs; it never requests updates or saves.
    static std::shared_ptr<Library> makeForTesting(const SongList& testingSongs = {},
                                                   std::optional<LibraryDatabase::Location> location = std::nullopt,
                                                   LibraryNeighbourFactories neighbours = {});

    // What the library tells of its changes, on the main thread; see LibraryEvents.
    LibraryEvents& events() const { return context_->events().events(); }
    // The events of a library held weakly; none when it is gone.
    static LibraryEvents* eventsOf(const std::weak_ptr<Library>& library)
    {
        const auto living = library.lock();
        return living ? &living->events() : nullptr;
    }
    LibraryEntities& entities() { return entities_; }
    LibraryLookups& lookups() { return lookups_; }
    LibraryReadCaches& caches() { return caches_; }
    LibraryLists& lists() { return lists_; }
    LibraryPlaylists& playlistLists() { return playlists_; }
    LibrarySearch& search() { return search_; }
    LibrarySections& sections() { return sections_; }
    LibrarySectionedViews& views() { return views_; }
    LibraryBrowsing& browsing() { return browsing_; }
    LibraryChangeNotifications& changes() { return changes_; }
    LibraryMirror& mirror() { return mirror_; }
    LibraryMutations& mutations() { return mutations_; }
    LibraryUpdates& updates() { return updates_; }
    RemovalSafeguard& safeguard() { return safeguard_; }
    UpdateOperationQueue& updateOperations() { return updateOperations_; }
    LibraryJSONWriter& jsonWriter() { return jsonWriter_; }
    LibraryLaunchTasks& launchTasks() { return launchTasks_; }
    // Made with the library and kept in step with it from then on; lent to whoever follows it.
    const std::shared_ptr<KeptTally>& keptTally() const { return context_->keptTally(); }
    // The song references that resolve through this library, made empty with it and rebuilt after its
    // changes; any thread.
    const std::shared_ptr<SongRefManager>& songRefs() const { return context_->songRefs(); }
    // This library's answers to the playlists and archived entities made for it, which hold them
    // weakly; any thread.
    const std::shared_ptr<LibraryAccess>& access() const { return context_->access(); }

    // What callers outside the library read and write through it; the context stays the library's own.
    //
    // Whether an update pass runs now; any thread.
    bool isUpdating() const { return context_->isUpdating(); }
    // The change stamp callers cache against; it moves with every stored change. Any thread.
    std::uint64_t changeFingerprint() const { return context_->changeFingerprint(); }
    // Moves the stamp so that everything cached against it is read again; any thread.
    void bumpChangeFingerprint() { context_->bumpChangeFingerprint(); }
    // The entity version every read cache is stamped with, and what changed since an earlier one (none
    // when the changes are no longer known); any thread.
    std::uint64_t entityVersion() const { return context_->entityCache().version(); }
    std::optional<LibraryEntityCache::ChangesSince> changesSince(std::uint64_t version) const
    {
        return context_->entityCache().changesSince(version);
    }
    // The play queue the library was given; none before the launch set it. Any thread.
    std::shared_ptr<PlayQueueing> queue() const { return context_->queue(); }
    // Whether the library waits, without a database, for the restart a restore asked for; any thread.
    bool isAwaitingRestoreRestart() const { return context_->isAwaitingRestoreRestart(); }
    // Reads that failed since the library was made; a caller that must tell "not found" from "could
    // not read" compares it before and after its reads. Any thread.
    std::uint64_t readFailureCount() const { return context_->readFailureCount(); }
    // Whether the stored playlists have been handed over since the launch; any thread.
    bool userPlaylistsLoaded() const { return context_->userPlaylistsLoaded(); }
    // Stores the user playlists (all of them, in display order) in one write queued on the database
    // queue, replacing the stored ones; nothing until those were loaded. Any thread.
    void storeUserPlaylists(const PlaylistList& userPlaylists) { playlistStore_.save(userPlaylists); }
    // Stores the song's plays, counts and flags (or removes its row when it has none) in a write queued
    // on the database queue, the last call winning; see UserMetadataStorage. Any thread.
    void storeUserMetadata(const SongPtr& song, bool bumpsEntityCacheVersion, LibraryWriteCompletion completion = {})
    {
        userMetadataStore_.apply(song, bumpsEntityCacheVersion, std::move(completion));
    }
    // Stores the song's lyrics of the given parts (keeping the stored other part), or removes its row
    // when none are left, in a write queued on the database queue; see LyricsStorage. Any thread.
    void storeLyrics(const QString& songID, const std::optional<QString>& plain, const std::optional<TimedLyrics>& timedLyrics,
                     LyricsStorage::Parts parts = LyricsStorage::Parts::plainAndTimed, LibraryWriteCompletion completion = {})
    {
        lyricsStore_.save(songID, plain, timedLyrics, parts, std::move(completion));
    }
    // The services the library was given (list manager, updater, artwork, flag sync…), each held by
    // the caller for as long as it uses it; any thread.
    LibraryNeighbours neighbours() const { return context_->neighbours(); }
    std::shared_ptr<LibraryListManaging> listManager() const { return context_->listManager(); }
    std::shared_ptr<LibraryUpdateObserving> updateObserver() const { return context_->updateObserver(); }
    // Tells the library's followers that the playlists changed; any thread.
    void announcePlaylistsChanged(bool fromSmartPlaylists) const { context_->events().playlistsChanged(fromSmartPlaylists); }
    // The launch's passes over every song and what waits for them; main thread.
    LaunchWorkHold& launchWork() { return context_->launchWork(); }
    // A failure the library's caller handled, in the library's log (tolva.library warning); any thread.
    void warningLog(const QString& line) const { context_->warningLog(line); }
    // Who hears of update passes; any thread.
    void setUpdateObserver(const std::weak_ptr<LibraryUpdateObserving>& observer) { context_->setUpdateObserver(observer); }
    // The database as it is now, without opening it, for a component that runs kernel areas of its own
    // against it (the watch link, the settings' figures); none before the launch opened it or during a
    // restore. Any thread.
    std::shared_ptr<LibraryDatabase> openedDatabase() const
    {
        return context_->isAwaitingRestoreRestart() ? nullptr : context_->openedDatabase();
    }
    // The database for a caller that hands it to kernel areas of its own (sync records, the tally, the
    // list manager's tally) and tells "none" from a failure itself: none while a restore restart is
    // awaited; a worker thread opens it when it is not open yet and waits, the GUI thread gets none.
    // Any thread.
    std::shared_ptr<LibraryDatabase> database() const { return context_->database(); }
    // A checked read on the caller's thread: LibraryError(databaseUnavailable) without a database (the
    // GUI thread gets none until the launch opened it), LibraryError(readFailed) when the read fails,
    // never an empty answer. Any thread.
    template <class F>
    auto checkedRead(const char* operation, F&& read) const -> decltype(read(std::declval<LibraryDatabase&>()))
    {
        return context_->checkedRead(operation, std::forward<F>(read));
    }
    // A checked write: runs on the database queue and waits for it; LibraryError(databaseUnavailable)
    // without a database, LibraryError(writeFailed) when the write fails. It announces nothing: the
    // caller notes what it changed. Never on the database queue, nor on the program's GUI thread.
    void checkedWrite(const char* operation, const std::function<void(LibraryDatabase&)>& write);
    // A write queued on the database queue, where it runs with the database while the library lives
    // (not at all once it is gone). `done`, when given, hears there what failed: LibraryError
    // (databaseUnavailable) without a database, LibraryError(writeFailed) when the write threw, or no
    // failure. It announces nothing: the write notes what it changed. Any thread.
    void enqueueWrite(const char* operation, std::function<void(LibraryDatabase&)> write, LibraryWriteCompletion done = {});
    // Runs the work later on the database queue, after every write queued before it, while the library
    // lives; for work that only needs that order. Any thread.
    void runOnDatabaseQueue(std::function<void()> work) const { context_->enqueueOnDatabaseQueue(std::move(work)); }
    // Checkpoints and closes the database on the database queue and waits for it, before a restore
    // replaces the file; from then on the library has none until the process ends. Throws LibraryError
    // when the checkpoint fails, leaving the database as it was. Never on the database queue.
    void closeDatabaseForRestore();
    // Runs the work on the database queue and waits for it (at once when the caller is on it); what the
    // work throws reaches the caller unchanged. For writers that take the database themselves. Any thread.
    void runOnDatabaseQueueAndWait(const std::function<void()>& work) const { context_->databaseQueue().sync(work); }
    // The queue the library's writes run on, for thread checks (TOLVA_ASSERT_ON); work reaches it
    // through the verbs above.
    const VeskKitCore::SerialQueue& databaseQueue() const { return context_->databaseQueue(); }
    // Waits until every write queued so far has run. Never on the database queue, nor on the program's
    // GUI thread.
    void waitForQueuedWrites();
    // The songs of these identifiers in the order asked, those not stored left out; a checked read.
    SongList songsWithIdentifiers(const char* operation, const std::vector<QString>& identifiers);
    // The search's rows of every stored song, or of the named ones; checked reads.
    std::vector<SearchGroupRow> searchGroupRows() const;
    std::vector<SearchGroupRow> searchGroupRows(const QSet<QString>& identifiers) const;

    // Saving: the database needs none; a save records the validation expectations.
    void setNeedsSave() { context_->setNeedsSave(); }
    void saveLibraryIfNeeded();
    bool needsSave() const { return context_->needsSave(); }
    QDateTime lastSaved() const;

    // The library role: visible songs, valid artists, all albums, smart and user playlists. These read
    // through caches that fill on demand, hence the const_cast of a const library.
    bool isEmpty() const { return !lookups_.hasVisibleSongs(); }
    ArtistList artists() const { return const_cast<Library*>(this)->caches_.cachedDatabaseArtists(); }
    AlbumList albums() const { return const_cast<Library*>(this)->caches_.cachedDatabaseAlbums(); }
    SongList songs() const { return const_cast<Library*>(this)->lookups_.cachedDatabaseSongs(false); }
    PlaylistList playlists() const { return playlists_.allPlaylists(); }
    bool isFileBasedOnly() { return lookups_.totalSongCount() == lookups_.fileBasedSongCount(); }
    bool isSystemLibraryConnected() const;
    double version() const { return 4.0; }
    bool didFinishCommonInit() const { return context_->flags.didFinishCommonInit.load(); }

    // Calls `loaded` on the main thread once the library can be used: its database is open and the
    // start-up load has handed over the stored playlists (or its first read of them failed). At once, on
    // the main queue's next turn, when that has happened already. Main thread.
    void whenLoaded(std::function<void()> loaded);
    // Puts off the launch's passes over every song (the folder pass and its clean-ups, the file check,
    // the validation, the one-shot tasks, the smart lists' first answers, the search's preparation)
    // until the hold and every other one is let go: a launch that imports takes one before the first
    // turn of the main queue and lets it go when the import has ended. Main thread.
    LaunchWorkHold::Hold holdLaunchWork();

    void setQueue(std::shared_ptr<PlayQueueing> queue);
    // Whether the caller runs on one of the queues the library owns (where it must not end).
    bool runsOnOwnQueue() const;

    // One counted play of the song: its count and last-played date change in one write on the database
    // queue, and the change is announced once it is stored (a failure reaches the user). A song the
    // library does not store counts in memory only.
    void recordPlay(const SongPtr& song, const QDateTime& playedAt);
    // The end of a listening session: its play event and the seconds added to the song's and the day's
    // totals, in one write. `day` is the start of the local day the totals are kept under.
    void recordListening(const PlayEvent& event, const QDateTime& day);

private:
    struct PrivateTag {};
    // The library's own parts reach the context through LibraryInternals.h; nobody else does.
    friend struct LibraryInternals;
    LibraryContext& context() const { return *context_; }

public:
    Library(PrivateTag, LibraryConfiguration configuration, LibraryNeighbourFactories neighbours);

private:
    static std::shared_ptr<Library> construct(LibraryConfiguration configuration, LibraryNeighbourFactories neighbours);
    void seedTestingSongs(const SongList& songs);
    void commonInit();
    void followChanges();
    void runStartupLoad();
    void installUserPlaylists(const PlaylistList& playlists);
    void scheduleUserPlaylistsRetry();
    void runLaunchValidation();
    // The first load's announcement and what follows it (main thread).
    void afterFirstLoad();
    void finishLoading();
    void startLaunchPasses();

    // Destroyed last, once every part has freed what it held.
    struct FreedMemoryHandBack {
        FreedMemoryHandBack() = default;
        FreedMemoryHandBack(const FreedMemoryHandBack&) = delete;
        FreedMemoryHandBack& operator=(const FreedMemoryHandBack&) = delete;
        ~FreedMemoryHandBack();
    } handBack_;
    // Read by both stages of the construction; kept, never changed, after them.
    const LibraryNeighbourFactories neighbourFactories_;
    // Declared in the order they are made: each service gets only those above it.
    std::unique_ptr<LibraryContext> context_;
    UpdateOperationQueue updateOperations_;
    RemovalSafeguard safeguard_;
    LibraryEntities entities_;
    LibraryReadCaches caches_;
    LibraryLookups lookups_;
    LibraryChangeNotifications changes_;
    LibraryPlaylists playlists_;
    LibraryLists lists_;
    LibrarySearch search_;
    LibrarySections sections_;
    LibrarySectionedViews views_;
    LibraryBrowsing browsing_;
    LibraryJSONWriter jsonWriter_;
    LibraryMirror mirror_;
    LibraryMutations mutations_;
    LibraryUpdates updates_;
    LibraryLaunchTasks launchTasks_;
    PlaylistMetadataStorage playlistStore_;
    UserMetadataStorage userMetadataStore_;
    LyricsStorage lyricsStore_;

    mutable std::mutex savedMutex_;
    QDateTime lastSaved_;
    std::atomic<int> userPlaylistLoadAttempts_{0};
    QObject settingsFollowing_; // the context of the settings' changes
    // Main thread only.
    bool loaded_ = false;
    std::vector<std::function<void()>> loadedWaiters_;
};

} // namespace Tolva
