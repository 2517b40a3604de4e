#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"

#include "TolvaKernel/Database/DatabaseMigrator.h"
#include "TolvaKernel/KernelStorage.h"
#include "TolvaKernel/LibraryDatabase/DeferredIndexes.h"
#include "TolvaKernel/LibraryDatabase/GroupingSQL.h"
#include "TolvaKernel/LibraryDatabase/LibrarySchema.h"
#include "TolvaKernel/LibraryDatabase/DerivedColumnPass.h"
#include "TolvaKernel/LibraryDatabase/GainRescaleFill.h"
#include "TolvaKernel/LibraryDatabase/SongTallySchema.h"
#include "TolvaKernel/LibraryDatabase/TitleOrderKeyFill.h"
#include "TolvaKernel/LibraryDatabase/UnicodeSQLFunctions.h"

#include "VeskKitCore/Logging/LogCategories.h"
#include "VeskKitCore/Storage/AtomicFile.h"

#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <string>

namespace Tolva {

namespace {

const std::array<QString, 4> companionSuffixes = {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"),
                                                  QStringLiteral("-journal")};

// Moves the unreadable file aside together with its log and journal, so that a stale log can never be
// replayed into the new database that takes the file's place. Answers the main file's new path.
QString moveAsideWithCompanions(const QString& path)
{
    QString mainMovedTo;
    for (const QString& suffix : companionSuffixes) {
        const QString companion = path + suffix;
        if (!QFileInfo::exists(companion))
            continue;
        const QString movedTo = VeskKitCore::AtomicFile::moveAside(companion);
        if (suffix.isEmpty())
            mainMovedTo = movedTo;
    }
    return mainMovedTo;
}

template <class Body>
void inOwnTransaction(SQLite::Database& db, const Body& body)
{
    SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
    body();
    transaction.commit();
}

// The sortable titles follow the sort prefixes of the language in effect when each title was written,
// and the title order keys follow the collation too. When either changed since, rebuild the derived
// columns so that sorting and search agree with them again. A file given its title order keys in this
// open has every derived column brought to the language and collation in use by their fill after the
// open (see TitleOrderKeyFill).
void refreshDerivedColumns(SQLite::Database& db, bool sortableJustBuilt, bool orderKeysJustBuilt)
{
    const std::string signature = UnicodeSQLFunctions::titleOrderSignature().toStdString();
    inOwnTransaction(db, [&] {
        SQLite::Statement stored(db, "SELECT value FROM schema_meta WHERE key = ?");
        stored.bind(1, LibraryDatabase::sortPrefixesKey);
        const bool known = stored.executeStep() && !stored.isColumnNull(0);
        const std::string previous = known ? stored.getColumn(0).getString() : std::string();
        stored.reset();
        if (known && previous == signature)
            return;
        // Only the rows whose columns change are written: most keep theirs, and each row written also
        // rewrites its index entries and runs the song triggers.
        if (!orderKeysJustBuilt && (known || !sortableJustBuilt)) {
            const int rewritten = DerivedColumnPass::rewriteWhereDiffer(db);
            qCInfo(Log::database).noquote() << QStringLiteral("Derived columns of %1 songs rewritten").arg(rewritten);
        }
        SQLite::Statement record(db, "INSERT OR REPLACE INTO schema_meta (key, value) VALUES (?, ?)");
        record.bind(1, LibraryDatabase::sortPrefixesKey);
        record.bind(2, signature);
        record.exec();
    });
}

// The album and artist listings read a few columns of every song. This index holds exactly those, so
// the listings scan it instead of the whole rows (several times narrower). Kept outside the migrations:
// any build may add or drop it without changing the schema's history. Over songs already there it is
// built after the open (see DeferredIndexes).
//
// An artist's songs and albums are found by the artist a song is grouped under, an expression of its
// columns; indexed by the very expressions the lookups use, a lookup reads that artist's rows, not the
// whole library (a list of artists asks once per visible row after every change).
void ensureListingIndex(SQLite::Database& db)
{
    inOwnTransaction(db, [&] {
        DeferredIndexes::create(db, {"idx_songs_listing", "songs",
                                     "CREATE INDEX idx_songs_listing ON songs(album_title, album_artist_name, "
                                     "is_part_of_compilation, artist_name, year_released, disc_number, "
                                     "album_track_number, id)"});
        DeferredIndexes::create(db, {"idx_songs_resolved_artist", "songs",
                                     "CREATE INDEX idx_songs_resolved_artist ON songs(" + GroupingSQL::resolvedArtist("") + ")"});
        DeferredIndexes::create(db, {"idx_songs_listed_album_artist", "songs",
                                     "CREATE INDEX idx_songs_listed_album_artist ON songs(" + GroupingSQL::listedAlbumArtist("")
                                         + ")"});
    });
}

bool deferredWorkWaits(SQLite::Database& db)
{
    return SongTallyFill::pending(db) || GainRescaleFill::pending(db) || TitleOrderKeyFill::pending(db) ||
           DeferredIndexes::pending(db);
}

} // namespace

LibraryDatabase::OpenError::OpenError(OpenErrorCode code, const QString& message, std::exception_ptr underlying,
                                      QString movedAsidePath)
    : ErrorOf(code, message), underlying_(std::move(underlying)), movedAsidePath_(std::move(movedAsidePath))
{
}

LibraryDatabase::LibraryDatabase(const Location& location)
    : location_(location), access_(openPool(location))
{
}

std::unique_ptr<LibraryDatabase> LibraryDatabase::open(const QString& path)
{
    return std::make_unique<LibraryDatabase>(Location::onDisk(path));
}

std::unique_ptr<LibraryDatabase> LibraryDatabase::openInMemory()
{
    return std::make_unique<LibraryDatabase>(Location::inMemory());
}

bool LibraryDatabase::hasPendingMigrations(const QString& path)
{
    if (!QFileInfo::exists(path))
        return false;
    try {
        // Read-write without creating: a file in WAL mode with no shared-memory file beside it does not
        // read on a read-only connection. Only the bookkeeping table is read.
        SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE);
        const std::set<std::string> applied = DatabaseMigrator::appliedIdentifiers(db);
        return !applied.empty()
               && std::any_of(LibrarySchema::migrationIdentifiers.begin(), LibrarySchema::migrationIdentifiers.end(),
                              [&](const char* identifier) { return !applied.contains(identifier); });
    } catch (const std::exception&) {
        return false;
    }
}

QString LibraryDatabase::defaultPath()
{
    return KernelStorage::fileURL(QString::fromLatin1(fileName)).toLocalFile();
}

void LibraryDatabase::registerMigrations(DatabaseMigrator& migrator)
{
    LibrarySchema::registerMigrations(migrator);
}

void LibraryDatabase::prepareConnection(SQLite::Database& db)
{
    UnicodeSQLFunctions::registerOn(db.getHandle());
}

std::shared_ptr<DatabasePool> LibraryDatabase::openPool(const Location& location)
{
    std::shared_ptr<DatabasePool> pool;
    try {
        pool = location.isInMemory() ? DatabasePool::openInMemory(prepareConnection) : openFilePool(location.path());
    } catch (const SQLite::Exception& error) {
        throw LibraryDatabaseError::wrapping("open", error);
    }
    migrate(*pool);
    return pool;
}

std::shared_ptr<DatabasePool> LibraryDatabase::openFilePool(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    try {
        return DatabasePool::openFile(path, prepareConnection);
    } catch (const SQLite::Exception& error) {
        if ((error.getExtendedErrorCode() & 0xff) != SQLITE_NOTADB)
            throw;
        const QString reason = QString::fromUtf8(error.what());
        QString movedTo;
        try {
            movedTo = moveAsideWithCompanions(path);
        } catch (const VeskKitCore::StorageError& moveError) {
            throw OpenError(OpenErrorCode::notADatabase,
                            QStringLiteral("%1 is not a database (%2) and could not be moved aside: %3")
                                .arg(path, reason, moveError.message()),
                            std::current_exception());
        }
        throw OpenError(OpenErrorCode::notADatabase,
                        QStringLiteral("%1 is not a database (%2); it was moved to %3").arg(path, reason, movedTo),
                        nullptr, movedTo);
    }
}

void LibraryDatabase::migrate(DatabasePool& pool)
{
    // One hold of the writer for the migrations and the open's own steps: the checkpoint of all an
    // upgrade wrote to the log waits for the writer and would come between them, holding up the open. It
    // runs once the library is ready instead, and the first write after waits for it.
    try {
        pool.withWriter([&](SQLite::Database& db) {
            DatabaseMigrator migrator;
            registerMigrations(migrator);
            const std::vector<std::string> applied = migrator.migrate(db);
            const auto justApplied = [&](std::size_t index) {
                return std::find(applied.begin(), applied.end(),
                                 std::string(LibrarySchema::migrationIdentifiers[index])) != applied.end();
            };
            try {
                QElapsedTimer timer;
                timer.start();
                refreshDerivedColumns(db, justApplied(6), justApplied(10));
                qCInfo(Log::database).noquote() << QStringLiteral("Derived columns checked in %1 ms").arg(timer.restart());
                ensureListingIndex(db);
                qCInfo(Log::database).noquote() << QStringLiteral("Listing index ensured in %1 ms").arg(timer.elapsed());
            } catch (const SQLite::Exception& error) {
                throw LibraryDatabaseError::wrapping("refreshing sort and search columns", error);
            }
        });
    } catch (const MigrationError& error) {
        pool.close();
        throw OpenError(OpenErrorCode::migrationFailed, error.message(), std::current_exception());
    } catch (const LibraryDatabaseError&) {
        pool.close();
        throw;
    }
}

bool LibraryDatabase::hasDeferredWork() const
{
    return access_.read("deferred work", deferredWorkWaits);
}

namespace {

// Asks SQLite, every few hundred instructions of the connection's statements, whether to stop; a yes
// ends the running statement with SQLITE_INTERRUPT. Only this step's statements are asked: an
// interrupt of the whole connection could end another write's.
class StopWhenAsked {
public:
    StopWhenAsked(SQLite::Database& db, const std::atomic<bool>* stop) : handle_(stop ? db.getHandle() : nullptr)
    {
        if (handle_)
            sqlite3_progress_handler(handle_, instructionsBetweenChecks, &StopWhenAsked::asked,
                                     const_cast<std::atomic<bool>*>(stop));
    }
    ~StopWhenAsked()
    {
        if (handle_)
            sqlite3_progress_handler(handle_, 0, nullptr, nullptr);
    }
    StopWhenAsked(const StopWhenAsked&) = delete;
    StopWhenAsked& operator=(const StopWhenAsked&) = delete;

private:
    static constexpr int instructionsBetweenChecks = 256;
    static int asked(void* stop) { return static_cast<std::atomic<bool>*>(stop)->load(std::memory_order_relaxed) ? 1 : 0; }

    sqlite3* handle_;
};

} // namespace

bool LibraryDatabase::doNextDeferredWork(const std::atomic<bool>* stop)
{
    // Most opens leave none: they take no write.
    if (!hasDeferredWork())
        return false;
    // The counts and the gains first, as they cost least; the keys before the indexes, one of which holds
    // them.
    return access_.write("doing deferred work", [stop](SQLite::Database& db) {
        const StopWhenAsked stopping(db, stop);
        if (SongTallyFill::pending(db))
            SongTallyFill::fillNext(db);
        else if (GainRescaleFill::pending(db))
            GainRescaleFill::fillNext(db);
        else if (TitleOrderKeyFill::pending(db))
            TitleOrderKeyFill::fillNext(db);
        else
            DeferredIndexes::buildNext(db);
        return deferredWorkWaits(db);
    });
}

void LibraryDatabase::checkpoint()
{
    DatabaseAccess::guarded("checkpoint", [&] { access_.pool().checkpointAndClose(); });
}

void LibraryDatabase::close()
{
    access_.pool().close();
}

void LibraryDatabase::abandon()
{
    access_.pool().abandon();
}

void LibraryDatabase::backupTo(const QString& path)
{
    DatabaseAccess::guarded("backup", [&] { access_.pool().backupTo(path); });
}

} // namespace Tolva
