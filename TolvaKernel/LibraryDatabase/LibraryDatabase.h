#pragma once

#include "TolvaKernel/LibraryDatabase/AlbumArtistGrouping.h"
#include "TolvaKernel/LibraryDatabase/BrowseQueries.h"
#include "TolvaKernel/LibraryDatabase/DatabaseAccess.h"
#include "TolvaKernel/LibraryDatabase/DuplicateRemoval.h"
#include "TolvaKernel/LibraryDatabase/FieldVersionRows.h"
#include "TolvaKernel/LibraryDatabase/LyricsRows.h"
#include "TolvaKernel/LibraryDatabase/MaintenanceQueries.h"
#include "TolvaKernel/LibraryDatabase/PickQueries.h"
#include "TolvaKernel/LibraryDatabase/PlayEventRows.h"
#include "TolvaKernel/LibraryDatabase/PlaylistRows.h"
#include "TolvaKernel/LibraryDatabase/SearchGroupQueries.h"
#include "TolvaKernel/LibraryDatabase/SongIdRemapping.h"
#include "TolvaKernel/LibraryDatabase/SongLookupQueries.h"
#include "TolvaKernel/LibraryDatabase/SongWrites.h"
#include "TolvaKernel/LibraryDatabase/SyncRecordStore.h"
#include "TolvaKernel/LibraryDatabase/UserMetadataRows.h"
#include "TolvaKernel/LibraryDatabase/UtilityQueries.h"
#include "TolvaKernel/LibraryDatabase/WatchSyncQueries.h"

#include "VeskKitCore/Error.h"

#include <QString>

#include <atomic>
#include <exception>
#include <memory>
#include <utility>

namespace Tolva {

class DatabaseMigrator;

enum class LibraryDatabaseOpenErrorCode {
    migrationFailed,     // a migration failed; the file keeps the migrations committed before it
    unsupportedLocation, // declared for callers; no path of opening produces it
    notADatabase,        // the file is not a SQLite database; it was moved aside, never written over
};

// The handle on the library database: the file "Tolva Library.sqlite" in the application-support
// folder, or a private in-memory database. Every connection is prepared with the Unicode SQL
// functions and collations, and the schema is brought up to date before the constructor returns.
// Every query and write of the library is an operation of one of the areas it owns, reached through
// its accessor; the areas share one DatabaseAccess, and each operation runs synchronously on the
// calling thread as one read or one write transaction. Reads run on any thread; writes on the queue
// the owner confines them to, which the pool asserts (DatabasePool::confineWritesTo).
class LibraryDatabase final {
public:
    using OpenErrorCode = LibraryDatabaseOpenErrorCode;

    class OpenError : public VeskKitCore::ErrorOf<OpenErrorCode> {
    public:
        OpenError(OpenErrorCode code, const QString& message, std::exception_ptr underlying = nullptr,
                  QString movedAsidePath = QString());
        // The error that stopped the migration (a MigrationError), when there is one.
        const std::exception_ptr& underlying() const { return underlying_; }
        // Where an unreadable file was moved to.
        const QString& movedAsidePath() const { return movedAsidePath_; }

    private:
        std::exception_ptr underlying_;
        QString movedAsidePath_;
    };

    class Location {
    public:
        static Location onDisk(const QString& path) { return Location(path); }
        static Location inMemory() { return Location(QString()); }
        bool isInMemory() const { return path_.isEmpty(); }
        const QString& path() const { return path_; }

    private:
        explicit Location(QString path) : path_(std::move(path)) {}
        QString path_;
    };

    static constexpr const char* fileName = "Tolva Library.sqlite";
    // The schema_meta key recording the sort prefixes the derived sortable titles were built with.
    static constexpr const char* sortPrefixesKey = "sort_prefixes";

    // Opens the database, creating a missing file (and its folder). Throws OpenError for a failed
    // migration or a file that is not a database, LibraryDatabaseError for any other failure to open.
    explicit LibraryDatabase(const Location& location);
    static std::unique_ptr<LibraryDatabase> open(const QString& path);
    static std::unique_ptr<LibraryDatabase> openInMemory();

    // "Tolva Library.sqlite" in the application-support folder, which is created when missing. Throws
    // KernelStorage's error when that folder cannot be had.
    static QString defaultPath();
    // Whether the file at `path` is a library this program made before and that opening would
    // migrate (false for a missing or new file, or one that cannot be read).
    static bool hasPendingMigrations(const QString& path);

    // Registers the nine schema migrations, in order.
    static void registerMigrations(DatabaseMigrator& migrator);
    // Registers the SQL functions and collations every connection needs.
    static void prepareConnection(SQLite::Database& db);

    LibraryDatabase(const LibraryDatabase&) = delete;
    LibraryDatabase& operator=(const LibraryDatabase&) = delete;

    const Location& location() const { return location_; }
    // The connection pool, for callers that run reads of their own.
    DatabasePool& dbQueue() const { return access_.pool(); }

    // Statements of the caller's own, run as DatabaseAccess runs them.
    template <class F>
    decltype(auto) read(const char* operation, F&& body) const
    {
        return access_.read(operation, std::forward<F>(body));
    }
    template <class F>
    decltype(auto) write(const char* operation, F&& body)
    {
        return access_.write(operation, std::forward<F>(body));
    }

    // The areas. Those that only read are reachable through a const database.
    const SongLookupQueries& lookups() const { return lookups_; }
    const AlbumArtistGrouping& grouping() const { return grouping_; }
    const BrowseQueries& browse() const { return browse_; }
    const UtilityQueries& utility() const { return utility_; }
    const PickQueries& picks() const { return picks_; }
    const SearchGroupQueries& searchGroups() const { return searchGroups_; }
    const WatchSyncQueries& watchSync() const { return watchSync_; }
    SongWrites& writes() { return writes_; }
    SongIdRemapping& remapping() { return remapping_; }
    MaintenanceQueries& maintenance() { return maintenance_; }
    const MaintenanceQueries& maintenance() const { return maintenance_; }
    DuplicateRemoval& dedup() { return dedup_; }
    UserMetadataRows& userMetadata() { return userMetadata_; }
    const UserMetadataRows& userMetadata() const { return userMetadata_; }
    PlaylistRows& playlists() { return playlists_; }
    const PlaylistRows& playlists() const { return playlists_; }
    LyricsRows& lyrics() { return lyrics_; }
    const LyricsRows& lyrics() const { return lyrics_; }
    PlayEventRows& playEvents() { return playEvents_; }
    FieldVersionRows& fieldVersions() { return fieldVersions_; }
    const FieldVersionRows& fieldVersions() const { return fieldVersions_; }
    SyncRecordStore& syncRecords() { return syncRecords_; }
    const SyncRecordStore& syncRecords() const { return syncRecords_; }

    // Whether work an upgrade left for after the open waits: songs to count in the tallies (see
    // SongTallyFill), title order keys to store (TitleOrderKeyFill), indexes to build or drop
    // (DeferredIndexes). Every query answers the same meanwhile, only slower.
    bool hasDeferredWork() const;
    // Does the next step of it in a write transaction of its own, so writes queued meanwhile go between
    // two steps; answers whether more waits. Throws LibraryDatabaseError. A step can take seconds in a
    // large file (an index over every song): once `stop` is set it ends within a few thousand of SQLite's
    // instructions with LibraryDatabaseError(stopped), rolled back whole, so that a library closing
    // meanwhile need not wait for it; the next open goes on from the step before.
    bool doNextDeferredWork(const std::atomic<bool>* stop = nullptr);

    // Copies the log back into the file (TRUNCATE), then closes every connection; afterwards every
    // operation fails. When the checkpoint fails nothing is closed. Throws LibraryDatabaseError.
    void checkpoint();
    // Closes every connection without a checkpoint of its own.
    void close();
    // Closes every connection leaving the file and its log exactly as they are.
    void abandon();
    // Copies the whole database into a new file at `path` with the online backup, in one step.
    // Throws LibraryDatabaseError.
    void backupTo(const QString& path);

private:
    static std::shared_ptr<DatabasePool> openPool(const Location& location);
    static std::shared_ptr<DatabasePool> openFilePool(const QString& path);
    static void migrate(DatabasePool& pool);

    Location location_;
    // Declared before the areas, which hold it by reference.
    DatabaseAccess access_;
    SongLookupQueries lookups_{access_};
    AlbumArtistGrouping grouping_{access_};
    BrowseQueries browse_{access_};
    UtilityQueries utility_{access_};
    PickQueries picks_{access_};
    SearchGroupQueries searchGroups_{access_};
    WatchSyncQueries watchSync_{access_};
    SongWrites writes_{access_};
    SongIdRemapping remapping_{access_};
    MaintenanceQueries maintenance_{access_};
    DuplicateRemoval dedup_{access_};
    UserMetadataRows userMetadata_{access_};
    PlaylistRows playlists_{access_};
    LyricsRows lyrics_{access_};
    PlayEventRows playEvents_{access_};
    FieldVersionRows fieldVersions_{access_};
    SyncRecordStore syncRecords_{access_};
};

} // namespace Tolva
