// Library backups: complete snapshots rotated to five, untrusted manifests refused, an interrupted restore mended.
#include "MaintenanceTestSupport.h"
#include "Support/DamagedDatabase.h"

#include "TolvaCore/Maintenance/LibraryBackupManager.h"
#include "TolvaKernel/Database/SQLiteFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sqlite3.h>

using namespace Tolva;
using namespace MaintenanceTesting;

namespace {

// Wraps the entries in an otherwise valid version 1 manifest, so that a refusal can only come from
// the entries a test passes in.
QByteArray manifestJson(const QJsonArray& entries)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("version"), 1}, {QStringLiteral("backups"), entries}}).toJson();
}

// Builds an entry that decodes as it stands. A test then spoils one thing at a time: the file
// name, the trigger, or the format key.
QJsonObject entryJson(const QString& filename, const QString& trigger = QStringLiteral("manual"), bool withFormat = true)
{
    QJsonObject metadata{{QStringLiteral("createdAt"), 700000000.0}, {QStringLiteral("libraryVersion"), 4},
                         {QStringLiteral("songCount"), 3},           {QStringLiteral("favoriteCount"), 1},
                         {QStringLiteral("totalPlayCount"), 9},      {QStringLiteral("trigger"), trigger},
                         {QStringLiteral("sizeBytes"), 10},          {QStringLiteral("appVersion"), QStringLiteral("7.1")},
                         {QStringLiteral("appBuild"), QStringLiteral("1")}};
    // The key is left out altogether, not set to an empty value, because its absence is what the
    // decoder reads as the legacy format.
    if (withFormat)
        metadata.insert(QStringLiteral("format"), QStringLiteral("sqlite"));
    return {{QStringLiteral("filename"), filename}, {QStringLiteral("metadata"), metadata}};
}

// Counts through a plain SQLite connection of its own, so the answer does not lean on the code
// under test. It returns -1 when the file cannot be opened or has no songs table, which keeps an
// unreadable file apart from an empty library, whose count is 0.
qint64 songCountIn(const QString& path)
{
    sqlite3* db = nullptr;
    // Without the create flag SQLite fails on a missing file instead of making an empty one.
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    qint64 count = -1;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM songs", -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        count = sqlite3_column_int64(statement, 0);
    // The statement goes before the connection it belongs to. Both calls accept null, so the path
    // where opening or preparing failed needs no branch of its own.
    sqlite3_finalize(statement);
    sqlite3_close_v2(db);
    return count;
}

} // namespace

TEST(BackupManifestTest, DecodesEntriesAndRejectsWhatItCannotTrust)
{
    // Everything but the format key is present, and the entry is kept and marked legacy, not
    // refused.
    const BackupManifest legacy = decodeBackupManifest(manifestJson({entryJson(QStringLiteral("library-backup-a.sqlite"), QStringLiteral("manual"), false)}));
    ASSERT_EQ(legacy.backups.size(), 1u);
    EXPECT_EQ(legacy.backups.front().metadata.format, BackupFormat::legacy);

    // An unknown trigger refuses the whole manifest with an exception, unlike the bad file names
    // further down, which cost only their own entry.
    EXPECT_THROW(decodeBackupManifest(manifestJson({entryJson(QStringLiteral("library-backup-a.sqlite"), QStringLiteral("hourly"))})),
                 BackupManifestError);
    // Well-formed JSON is not enough: a manifest without its list of backups is an error, not a
    // manifest with zero backups.
    EXPECT_THROW(decodeBackupManifest("{\"version\":1}"), BackupManifestError);
    EXPECT_THROW(decodeBackupManifest("not json"), BackupManifestError);

    // Names read from the file never reach outside the backups folder.
    const BackupManifest hostile = decodeBackupManifest(manifestJson({entryJson(QStringLiteral("../../Tolva Library.sqlite")),
                                                                     entryJson(QStringLiteral("/etc/passwd")),
                                                                     entryJson(QStringLiteral("library-backup-../x")),
                                                                     entryJson(QStringLiteral("library-backup-ok.sqlite"))}));
    // Four entries go in and one comes out, without an exception. The third name begins with the
    // usual prefix, so a check of the prefix alone would have let its path separator through.
    ASSERT_EQ(hostile.backups.size(), 1u);
    EXPECT_EQ(hostile.backups.front().filename, QStringLiteral("library-backup-ok.sqlite"));

    // What the encoder writes must be readable by the decoder, and the creation time must come
    // back exactly, since the age and order of backups depend on it.
    const BackupManifest round = decodeBackupManifest(encodeBackupManifest(legacy));
    EXPECT_EQ(round.backups.front().metadata.createdAt, legacy.backups.front().metadata.createdAt);
}

// Gives each test a library on disk and managers that share one folder. A manager keeps no state
// the next one could not load from that folder, which is why several tests build a second manager
// to see what was really saved.
class LibraryBackupManagerTest : public DiskLibraryFixture {
protected:
    QString folder() const { return home.dataFolder() + QStringLiteral("/Library Backups"); }
    std::unique_ptr<LibraryBackupManager> makeManager()
    {
        // The provider reads the fixture's member on every call instead of holding the library. A
        // test may therefore create the library after the manager, or drop it later, and the
        // manager sees the change.
        return std::make_unique<LibraryBackupManager>(folder(), [this] { return library; });
    }
    SongList threeSongs() { return {songAt("a.mp3", "A"), songAt("b.mp3", "B"), songAt("c.mp3", "C")}; }
};

// No library is made here, so the provider has nothing to hand over. That is reported as a skip
// with a reason, not as a failure.
TEST_F(LibraryBackupManagerTest, SnapshotWithoutALibraryIsSkippedAndMakesNoFile)
{
    auto manager = makeManager();
    const BackupResult result = manager->createBackup(BackupTrigger::manual);
    EXPECT_EQ(result.kind, BackupResult::Kind::skipped);
    EXPECT_EQ(result.reason, QStringLiteral("No live library/database to snapshot"));
    // The folder is searched by prefix because a skipped result names no file that could be looked
    // up.
    EXPECT_TRUE(QDir(folder()).entryList({QStringLiteral("library-backup-*")}).isEmpty());
}

// Makes one snapshot more than is kept, then checks the list, the files on disk and the contents
// of the newest one.
TEST_F(LibraryBackupManagerTest, SnapshotsAreCompleteAndRotateToFive)
{
    makeLibrary(threeSongs());
    auto manager = makeManager();
    QStringList made;
    // Six snapshots against a limit of five: exactly one, the first, has to go.
    for (int index = 0; index < 6; ++index) {
        const BackupResult result = manager->createBackup(BackupTrigger::manual);
        ASSERT_EQ(result.kind, BackupResult::Kind::success);
        made << result.entry->filename;
        EXPECT_EQ(result.entry->metadata.songCount, 3);
        EXPECT_TRUE(isPlainBackupFilename(result.entry->filename));
        // Each snapshot gets a later creation time than the one before, so newest first is a
        // definite order in the checks below.
        time.advanceSeconds(2);
    }
    const auto listed = manager->backups();
    // The list runs from newest to oldest, so the last one made stands in front. Rotation must
    // delete the file of the dropped snapshot as well as its entry, or the folder would grow
    // without limit.
    ASSERT_EQ(listed.size(), 5u);
    EXPECT_EQ(listed.front().filename, made.last());
    EXPECT_FALSE(QFileInfo::exists(manager->backupPath(made.first())));
    // The metadata's count was checked above; this opens the snapshot itself and counts its rows,
    // so a file with good metadata but missing data would fail.
    EXPECT_EQ(songCountIn(manager->backupPath(made.last())), 3);
    EXPECT_TRUE(SQLiteFiles::passesQuickCheck(manager->backupPath(made.last())));

    // A second manager reads the same manifest.
    auto reread = makeManager();
    EXPECT_EQ(reread->backups().size(), 5u);
    EXPECT_EQ(reread->statistics().value(QStringLiteral("backupCount")).toInt(), 5);
}

// Runs one manager through the limit: a first automatic snapshot, one just too early, a manual one
// at the same moment, and one after the clock has gone back.
TEST_F(LibraryBackupManagerTest, HourlyLimitHoldsBackAutomaticSnapshotsUnlessDatedInTheFuture)
{
    makeLibrary(threeSongs());
    auto manager = makeManager();
    ASSERT_EQ(manager->createBackupIfNeeded(BackupTrigger::appLaunch).kind, BackupResult::Kind::success);
    // Half a second short of the hour is still too early. The reason ends in 3599, so the elapsed
    // 3599.5 seconds are cut down to whole seconds; rounding would give 3600 and a message that
    // contradicts the refusal.
    time.advanceSeconds(3599.5);
    const BackupResult held = manager->createBackupIfNeeded(BackupTrigger::appLaunch);
    EXPECT_EQ(held.kind, BackupResult::Kind::skipped);
    EXPECT_TRUE(held.reason.endsWith(QStringLiteral("3599s)")));
    // The clock has not moved since the refusal, so it is the manual trigger alone that lifts the
    // limit.
    EXPECT_EQ(manager->createBackupIfNeeded(BackupTrigger::manual).kind, BackupResult::Kind::success);

    // The clock was set back: the newest snapshot lies in the future, which counts as due.
    time.setNow(manager->backups().front().metadata.createdAt.addSecs(-120));
    // The newest snapshot is now 120 seconds ahead of the clock, an age of -120. Compared plainly
    // with the hour, that would hold back automatic snapshots until the clock had caught up and a
    // further hour had passed.
    EXPECT_EQ(manager->createBackupIfNeeded(BackupTrigger::appLaunch).kind, BackupResult::Kind::success);
}

TEST_F(LibraryBackupManagerTest, ManifestEntriesWhoseFilesAreGoneAreDroppedAtLoad)
{
    makeLibrary(threeSongs());
    auto manager = makeManager();
    const auto first = manager->createBackup(BackupTrigger::manual).entry;
    time.advanceSeconds(2);
    manager->createBackup(BackupTrigger::manual);
    // The file is deleted behind the manager's back, so the saved manifest still names two backups
    // while only one file exists.
    QFile::remove(manager->backupPath(first->filename));
    // A new manager has to load the manifest and compare it with the folder. The old one is asked
    // about the missing file directly and must answer from the disk, not from its list.
    EXPECT_EQ(makeManager()->backups().size(), 1u);
    EXPECT_FALSE(manager->isBackupReadable(*first));
}

TEST_F(LibraryBackupManagerTest, RestoreOfAMissingFileChangesNothing)
{
    makeLibrary(threeSongs());
    auto manager = makeManager();
    // The name has the usual form, so the restore is refused for the missing file and not for the
    // name.
    BackupEntry ghost;
    ghost.filename = QStringLiteral("library-backup-ghost.sqlite");
    // Caught by hand because the error's code matters as well as its type. FAIL covers the case in
    // which nothing is thrown.
    try {
        manager->restore(ghost, databasePath());
        FAIL();
    } catch (const BackupError& error) {
        EXPECT_EQ(error.code(), BackupErrorCode::backupNotFound);
    }
    // An empty list shows that the missing file was noticed before the snapshot that precedes a
    // restore was taken, and the library must not have been closed for a restore that cannot
    // happen.
    EXPECT_TRUE(manager->backups().empty());
    EXPECT_FALSE(library->isAwaitingRestoreRestart());
}

// Covers a whole restore over an open library with the backup list already full, where the
// snapshot taken beforehand competes for a place with the very backup being restored.
TEST_F(LibraryBackupManagerTest, SQLiteRestoreReplacesTheLibraryAndKeepsTheEntryBeingRestored)
{
    makeLibrary(threeSongs());
    auto manager = makeManager();
    // The entry is copied, so it stays valid while the manager's own list changes through the
    // later snapshots.
    const BackupEntry threeSongSnapshot = *manager->createBackup(BackupTrigger::manual).entry;
    // A fourth song makes the live library differ from the snapshot: from here on 3 means the
    // restored state and 4 the state before the restore. The write runs on the library's database
    // queue.
    LibraryTesting::onDatabaseQueue(*library, [&] { database().writes().saveSongs({songAt("d.mp3", "D")}, false); });
    // Four more snapshots: the one to restore is now the oldest of five.
    for (int index = 0; index < 4; ++index) {
        time.advanceSeconds(2);
        manager->createBackup(BackupTrigger::manual);
    }
    // Checks the premise of the test: the snapshot to restore is the next one that rotation would
    // delete.
    ASSERT_EQ(manager->backups().back().filename, threeSongSnapshot.filename);

    time.advanceSeconds(2);
    manager->restore(threeSongSnapshot, databasePath());
    // The file under the library has been replaced, so the library must not go on working with it
    // and waits for a restart.
    EXPECT_TRUE(library->isAwaitingRestoreRestart());
    EXPECT_EQ(songCountIn(databasePath()), 3);
    // A log or shared-memory file left from the old database would sit beside a file it does not
    // belong to, and SQLite could take it for that file's own. The restore's working files must be
    // gone too.
    for (const char* leftover : {"-wal", "-shm", ".restore-backup", ".restore-temp"})
        EXPECT_FALSE(QFileInfo::exists(databasePath() + QLatin1String(leftover))) << leftover;
    const auto listed = manager->backups();
    // Five snapshots and the one taken before the restore make six, so one had to go. Plain
    // rotation would have picked the oldest, which is the one being restored; it must be spared
    // and another dropped.
    ASSERT_EQ(listed.size(), 5u);
    EXPECT_EQ(listed.front().metadata.trigger, BackupTrigger::preRestore);
    // Four songs show that the snapshot was taken before the swap and holds the song the restore
    // removes, so the restore can itself be undone.
    EXPECT_EQ(songCountIn(manager->backupPath(listed.front().filename)), 4);
    EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [&](const BackupEntry& each) { return each.filename == threeSongSnapshot.filename; }));

    // The library is closed: later snapshots are skipped.
    EXPECT_EQ(manager->createBackup(BackupTrigger::manual).kind, BackupResult::Kind::skipped);
}

TEST_F(LibraryBackupManagerTest, ACorruptBackupLeavesTheLibraryOpenAndUntouched)
{
    makeLibrary(threeSongs());
    auto manager = makeManager();
    BackupEntry entry = *manager->createBackup(BackupTrigger::manual).entry;
    QFile broken(manager->backupPath(entry.filename));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file exists under the right name but lacks SQLite's header, so it passes a check for
    // presence and only an examination of its contents can refuse it.
    broken.write(QByteArray(8192, 'x'));
    broken.close();

    EXPECT_THROW(manager->restore(entry, databasePath()), BackupError);
    EXPECT_FALSE(library->isAwaitingRestoreRestart());
    // Asking the library itself, not the file, shows that its connection still works after the
    // refused restore.
    EXPECT_EQ(library->lookups().totalSongCount(), 3);
    EXPECT_FALSE(QFileInfo::exists(databasePath() + QStringLiteral(".restore-temp")));
}

// A restore that fails must not cost a backup. With the list full, a snapshot left behind by each
// refused attempt would push out an older one, and five attempts could replace all five.
TEST_F(LibraryBackupManagerTest, RefusedRestoresKeepEverySnapshot)
{
    makeLibrary(threeSongs());
    auto manager = makeManager();
    QStringList made;
    for (int index = 0; index < 5; ++index) {
        made << manager->createBackup(BackupTrigger::manual).entry->filename;
        time.advanceSeconds(2);
    }
    // The oldest backup is the damaged one, which makes it the first that rotation would take.
    const BackupEntry damaged = manager->backups().back();
    QFile broken(manager->backupPath(damaged.filename));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write(QByteArray(8192, 'x'));
    broken.close();

    for (int attempt = 0; attempt < 5; ++attempt) {
        EXPECT_THROW(manager->restore(damaged, databasePath()), BackupError);
        time.advanceSeconds(2);
    }
    QStringList listed;
    for (const BackupEntry& entry : manager->backups())
        listed << entry.filename;
    // The manager lists newest first while the test collected oldest first, so both are sorted
    // before they are compared.
    listed.sort();
    made.sort();
    EXPECT_EQ(listed, made);
    // The list alone could still name files that have been deleted, so each one is looked up on
    // disk as well.
    for (const QString& filename : made)
        EXPECT_TRUE(QFileInfo::exists(manager->backupPath(filename))) << filename.toStdString();
}

TEST_F(LibraryBackupManagerTest, WithoutALiveLibraryTheFileIsSnapshotReadOnlyFirst)
{
    makeLibrary(threeSongs());
    auto manager = makeManager();
    const BackupEntry entry = *manager->createBackup(BackupTrigger::manual).entry;
    // The extra song tells the file's state before the restore, 4 songs, from the snapshot's 3.
    LibraryTesting::onDatabaseQueue(*library, [&] { database().writes().saveSongs({songAt("d.mp3", "D")}, false); });
    library.reset();

    time.advanceSeconds(2);
    // With no library a plain snapshot is skipped, but a restore still has a file to lose. It must
    // take its snapshot from the database file itself.
    LibraryBackupManager noLibrary(folder(), [] { return std::shared_ptr<Library>(); });
    noLibrary.restore(entry, databasePath());
    EXPECT_EQ(songCountIn(databasePath()), 3);
    const auto listed = noLibrary.backups();
    ASSERT_EQ(listed.front().metadata.trigger, BackupTrigger::preRestore);
    EXPECT_EQ(songCountIn(noLibrary.backupPath(listed.front().filename)), 4);
}

TEST_F(LibraryBackupManagerTest, AnUnreadableLiveFileIsKeptAsideWhole)
{
    makeLibrary(threeSongs());
    auto manager = makeManager();
    const BackupEntry entry = *manager->createBackup(BackupTrigger::manual).entry;
    library.reset();
    // The log files go together with the database, so that the text written next stands alone at
    // the path.
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(databasePath() + QLatin1String(suffix));
    QFile garbage(databasePath());
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // SQLite cannot read this, so no snapshot can be made of it. The restore must neither give up
    // for that reason nor overwrite the bytes.
    garbage.write("not a database at all, but the user's only copy");
    garbage.close();

    LibraryBackupManager noLibrary(folder(), [] { return std::shared_ptr<Library>(); });
    noLibrary.restore(entry, databasePath());
    EXPECT_EQ(songCountIn(databasePath()), 3);
    // The unreadable file is kept beside the library under a name of its own, not in the backups
    // folder.
    const QStringList kept = QDir(home.dataFolder()).entryList({QStringLiteral("Tolva Library.sqlite.pre-restore-*")});
    EXPECT_EQ(kept.size(), 1);
}

TEST_F(LibraryBackupManagerTest, LegacyRestoreWritesTheArchiveAndRemovesTheDatabase)
{
    makeLibrary(threeSongs());
    auto manager = makeManager();
    const QString legacyName = QStringLiteral("library-backup-legacy-1.archive");
    // QFile creates a file but not its folder, so this relies on the backups folder being there
    // before the first snapshot.
    QFile legacy(manager->backupPath(legacyName));
    ASSERT_TRUE(legacy.open(QIODevice::WriteOnly));
    legacy.write("archive bytes");
    legacy.close();
    BackupEntry entry;
    entry.filename = legacyName;
    // The format on the entry decides how the restore proceeds: the bytes go to the archive path
    // given as third argument instead of replacing the database.
    entry.metadata.format = BackupFormat::legacy;
    const QString archive = home.dataFolder() + QStringLiteral("/Tolva Library");

    manager->restore(entry, databasePath(), archive);
    QFile written(archive);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("archive bytes"));
    // The database is gone from its place, but the snapshot taken before the restore still holds
    // its songs.
    EXPECT_FALSE(QFileInfo::exists(databasePath()));
    EXPECT_EQ(manager->backups().front().metadata.trigger, BackupTrigger::preRestore);
}

namespace {

// Replaces the whole content. The file is flushed and closed when the object goes out of scope, so
// the bytes are on disk when this returns.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

// A file that cannot be opened reads as empty, so comparisons need an expected value that is not
// empty.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace

// Builds by hand the states on disk that a restore leaves when it is cut off, and checks that
// recovery brings back the original together with its log.
TEST(InterruptedRestoreTest, PutsTheOriginalBackOrFinishesTheSwap)
{
    TestSupport::TemporaryHome home;
    QDir().mkpath(home.dataFolder());
    const QString live = home.dataFolder() + QStringLiteral("/lib.sqlite");
    // The path is asked of the manager so that the test and the recovery agree on the name.
    const QString aside = LibraryBackupManager::movedAsidePath(live);

    // Only the moved-aside original is left: it goes back.
    writeBytes(aside, "original");
    writeBytes(aside + QStringLiteral("-wal"), "log");
    LibraryBackupManager::recoverInterruptedRestore(live);
    EXPECT_EQ(readBytes(live), QByteArray("original"));
    EXPECT_EQ(readBytes(live + QStringLiteral("-wal")), QByteArray("log"));
    EXPECT_FALSE(QFileInfo::exists(aside));

    // Linked but not yet swapped: the log goes back to the original, which stayed in place.
    QFile::remove(live + QStringLiteral("-wal"));
    // A hard link gives one file two names, as a restore has it between setting the original aside
    // and swapping in the new file. Recovery must remove only the second name; the bytes remain
    // under the first.
    ASSERT_EQ(::link(QFile::encodeName(live).constData(), QFile::encodeName(aside).constData()), 0);
    writeBytes(aside + QStringLiteral("-wal"), "log");
    LibraryBackupManager::recoverInterruptedRestore(live);
    EXPECT_EQ(readBytes(live), QByteArray("original"));
    EXPECT_EQ(readBytes(live + QStringLiteral("-wal")), QByteArray("log"));
    EXPECT_FALSE(QFileInfo::exists(aside));
}

TEST(SQLiteFilesTest, TellsAnUnreadableLibraryFileFromAMissingOrAGoodOne)
{
    TestSupport::TemporaryHome home;
    QDir().mkpath(home.dataFolder());
    const QString path = home.dataFolder() + QStringLiteral("/lib.sqlite");
    // A missing file counts as readable: there is nothing damaged to recover from, and a new
    // library can be created there.
    EXPECT_TRUE(SQLiteFiles::isReadableDatabase(path));
    {
        // Opening creates a real database at the path; the block closes it again before the file
        // is examined and overwritten.
        LibraryDatabase database(LibraryDatabase::Location::onDisk(path));
    }
    EXPECT_TRUE(SQLiteFiles::isReadableDatabase(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(4096, 'z'));
    file.close();
    EXPECT_FALSE(SQLiteFiles::isReadableDatabase(path));
}

// Each case makes a file and has it examined twice, once in full and once as before opening, since
// the quicker examination may miss damage that the full one finds.
TEST(SQLiteFilesTest, ExaminesAFileAsSQLiteFindsIt)
{
    using SQLiteFiles::FileHealth;
    TestSupport::TemporaryHome home;
    QDir().mkpath(home.dataFolder());
    struct Case {
        const char* name;
        // An ASSERT inside one of these only leaves the function itself: the test is marked as
        // failed, but the examinations of that case still run.
        std::function<void(const QString&)> make;
        FileHealth thorough;
        FileHealth opening; // what the examination before opening finds, reading the schema alone
    };
    // Only the overwritten middle pages separate the two examinations: the schema still reads
    // well, so the quick one finds the file sound. The empty file is sound in both, because SQLite
    // treats a file of zero bytes as a database with nothing in it.
    const std::vector<Case> cases{
        {"missing", [](const QString&) {}, FileHealth::missing, FileHealth::missing},
        {"sound", [](const QString& path) { ASSERT_TRUE(TestSupport::writeFilledDatabase(path, "WAL")); },
         FileHealth::sound, FileHealth::sound},
        {"not a database",
         [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(QByteArray(4096, 'z'));
         },
         FileHealth::damaged, FileHealth::damaged},
        {"cut past its first pages",
         [](const QString& path) {
             ASSERT_TRUE(TestSupport::writeFilledDatabase(path));
             ASSERT_TRUE(TestSupport::cutMidPage(path));
         },
         FileHealth::damaged, FileHealth::damaged},
        {"pages past its schema overwritten",
         [](const QString& path) {
             ASSERT_TRUE(TestSupport::writeFilledDatabase(path));
             ASSERT_TRUE(TestSupport::overwriteMiddlePages(path));
         },
         FileHealth::damaged, FileHealth::sound},
        {"empty file", [](const QString& path) { QFile(path).open(QIODevice::WriteOnly); }, FileHealth::sound,
         FileHealth::sound},
    };
    for (const Case& each : cases) {
        // Every case has its own file, so nothing left by one can reach the next.
        const QString path = home.dataFolder() + QStringLiteral("/") + QString::fromLatin1(each.name) + QStringLiteral(".sqlite");
        each.make(path);
        EXPECT_EQ(SQLiteFiles::examine(path), each.thorough) << each.name;
        EXPECT_EQ(SQLiteFiles::examine(path, SQLiteFiles::Examination::opening), each.opening) << each.name;
    }
}

TEST(SQLiteFilesTest, AThoroughExaminationStopsWhenAskedWithoutDecidingAnything)
{
    TestSupport::TemporaryHome home;
    QDir().mkpath(home.dataFolder());
    const QString path = home.dataFolder() + QStringLiteral("/sound.sqlite");
    ASSERT_TRUE(TestSupport::writeFilledDatabase(path));
    // Set before the call, so the examination is stopped for certain and the test needs neither a
    // second thread nor any timing.
    std::atomic<bool> stop{true};
    EXPECT_EQ(SQLiteFiles::examine(path, SQLiteFiles::Examination::thorough, &stop), SQLiteFiles::FileHealth::unavailable);
    // The same file is sound once the flag is cleared, so the first answer spoke of the
    // interruption and not of the file.
    stop.store(false);
    EXPECT_EQ(SQLiteFiles::examine(path, SQLiteFiles::Examination::thorough, &stop), SQLiteFiles::FileHealth::sound);
}

TEST(SQLiteFilesTest, ALockedFileIsUnavailableNotDamaged)
{
    TestSupport::TemporaryHome home;
    QDir().mkpath(home.dataFolder());
    const QString path = home.dataFolder() + QStringLiteral("/locked.sqlite");
    ASSERT_TRUE(TestSupport::writeFilledDatabase(path));
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &holder), SQLITE_OK);
    // Takes the lock at once, without a write. Outside WAL mode it keeps other connections from
    // reading too, so the examination cannot get at a file that is perfectly sound.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(SQLiteFiles::examine(path), SQLiteFiles::FileHealth::unavailable);
    // Ending the transaction releases the lock; it changed nothing, so the next examination sees
    // the same bytes.
    sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_EQ(SQLiteFiles::examine(path), SQLiteFiles::FileHealth::sound);
}

TEST(SQLiteFilesTest, AFileSetAsideKeepsItsBytesAndItsLog)
{
    TestSupport::TemporaryHome home;
    QDir().mkpath(home.dataFolder());
    const QString path = home.dataFolder() + QStringLiteral("/lib.sqlite");
    // The contents are no database on purpose: setting a file aside must move it as it is, without
    // SQLite having to open it.
    writeBytes(path, "pages");
    writeBytes(path + QStringLiteral("-wal"), "log");
    const QString aside = SQLiteFiles::setAside(path);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
    EXPECT_EQ(readBytes(aside), QByteArray("pages"));
    // The log follows under the new name plus its suffix, the place where SQLite looks for it.
    // Apart from its log a database could lose its latest writes.
    EXPECT_EQ(readBytes(aside + QStringLiteral("-wal")), QByteArray("log"));
}

TEST_F(LibraryBackupManagerTest, StatisticsAndDeletion)
{
    auto manager = makeManager();
    const QVariantMap empty = manager->statistics();
    EXPECT_EQ(empty.value(QStringLiteral("backupCount")).toInt(), 0);
    EXPECT_EQ(empty.value(QStringLiteral("maxBackups")).toInt(), 5);
    EXPECT_EQ(empty.value(QStringLiteral("totalSizeBytes")).toLongLong(), 0);
    // With no backups there is no newest one, and the value is invalid instead of some placeholder
    // date.
    EXPECT_FALSE(empty.value(QStringLiteral("newestBackup")).isValid());

    // The manager is older than the library here and still finds it, because the provider is asked
    // at each snapshot.
    makeLibrary(threeSongs());
    const BackupEntry entry = *manager->createBackup(BackupTrigger::manual).entry;
    EXPECT_TRUE(manager->isBackupReadable(entry));
    manager->deleteBackup(entry);
    // Deletion has to show in the running manager, on the disk and in a manager that loads the
    // folder afresh.
    EXPECT_TRUE(manager->backups().empty());
    EXPECT_FALSE(QFileInfo::exists(manager->backupPath(entry.filename)));
    EXPECT_TRUE(makeManager()->backups().empty());
}
