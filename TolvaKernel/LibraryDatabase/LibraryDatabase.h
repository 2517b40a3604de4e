#pragma once

#include "TolvaKernel/LibraryDatabase/AlbumArtistGrouping.h"
#include "TolvaKernel/LibraryDatabase/BrowseQueries.h"
#include "TolvaKernel/LibraryDatabase/DuplicateRemoval.h"
#include "TolvaKernel/LibraryDatabase/LibraryDatabaseAccess.h"
#include "TolvaKernel/LibraryDatabase/LyricsRows.h"
#include "TolvaKernel/LibraryDatabase/MaintenanceQueries.h"
#include "TolvaKernel/LibraryDatabase/PickQueries.h"
#include "TolvaKernel/LibraryDatabase/PlayEventRows.h"
#include "TolvaKernel/LibraryDatabase/PlaylistRows.h"
#include "TolvaKernel/LibraryDatabase/SongIdRemapping.h"
#include "TolvaKernel/LibraryDatabase/SongLookupQueries.h"
#include "TolvaKernel/LibraryDatabase/SongWrites.h"
#include "TolvaKernel/LibraryDatabase/UserMetadataRows.h"
#include "TolvaKernel/LibraryDatabase/UtilityQueries.h"

#include "VeskKitCore/Error.h"

#include <QString>

#include <exception>
#include <memory>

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
// Every query and write of the library is an operation of one of the area classes it derives from;
// each runs synchronously on the calling thread as one read or one write transaction.
class LibraryDatabase final : public SongLookupQueries,
                              public AlbumArtistGrouping,
                              public BrowseQueries,
                              public UtilityQueries,
                              public PickQueries,
                              public SongWrites,
                              public SongIdRemapping,
                              public MaintenanceQueries,
                              public DuplicateRemoval,
                              public UserMetadataRows,
                              public PlaylistRows,
                              public LyricsRows,
                              public PlayEventRows {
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

    // Registers the nine schema migrations, in order.
    static void registerMigrations(DatabaseMigrator& migrator);
    // Registers the SQL functions and collations every connection needs.
    static void prepareConnection(SQLite::Database& db);

    const Location& location() const { return location_; }
    // The connection pool, for callers that run reads of their own.
    DatabasePool& dbQueue() const { return pool(); }

    // Copies the log back into the file (TRUNCATE), then closes every connection; afterwards every
    // operation fails. When the checkpoint fails nothing is closed. Throws LibraryDatabaseError.
    void checkpoint();
    // Closes every connection without a checkpoint of its own.
    void close();
    // Copies the whole database into a new file at `path` with the online backup, in one step.
    // Throws LibraryDatabaseError.
    void backupTo(const QString& path);

private:
    static std::shared_ptr<DatabasePool> openPool(const Location& location);
    static std::shared_ptr<DatabasePool> openFilePool(const QString& path);
    static void migrate(DatabasePool& pool);

    Location location_;
};

} // namespace Tolva
