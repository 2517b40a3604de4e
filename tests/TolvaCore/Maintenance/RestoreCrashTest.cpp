// A restore or a snapshot killed at any moment leaves a library that opens with its previous content
// (or, once the swap is done, the restored one). The kills happen in a child process: this test
// program started again with one child test selected.
#include "MaintenanceTestSupport.h"

#include "TolvaCore/Maintenance/LibraryBackupManager.h"
#include "TolvaKernel/Database/SQLiteFiles.h"

#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <thread>

// Kills a process in the middle of a restore or a snapshot and checks what is left on disk. The
// parent builds a scene with two songs in the backup and three in the live library, so a song
// count tells which of them a file holds. It then starts this program again with the scene's
// folder in the environment; the child test reads it and either restores up to a named step or
// takes snapshots until killed. Once the child has been waited for, the parent opens the files
// itself.
extern char** environ;

using namespace Tolva;
using namespace MaintenanceTesting;

namespace {

// The names are matched against what the step observer is told, and the last two come after the
// swap: up to sideFilesAside the live library keeps three songs, from renamed on it holds two.
const char* const restoreSteps[] = {"copied", "checked", "safetySnapshot", "closed", "linked", "sideFilesAside", "renamed", "cleaned"};

// Reads the count through plain SQLite, past the library's own code. Opening without the create
// flag makes a missing file answer -1 instead of becoming an empty database, and write access lets
// SQLite recover a log left by the killed process. A file without a songs table answers -1 as
// well.
qint64 songsStoredIn(const QString& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return -1;
    }
    sqlite3_stmt* statement = nullptr;
    qint64 count = -1;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM songs", -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        count = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close_v2(db);
    return count;
}

void saveSongs(const QString& path, int count)
{
    LibraryDatabase database(LibraryDatabase::Location::onDisk(path));
    SongList songs;
    for (int index = 0; index < count; ++index) {
        Song::Parameters parameters;
        parameters.assetUrl = QUrl::fromLocalFile(QStringLiteral("/music/%1.mp3").arg(index));
        parameters.title = QStringLiteral("Song %1").arg(index);
        songs.push_back(ArchivableSong::make(parameters, QStringLiteral("%1.mp3").arg(index), false));
    }
    database.writes().saveSongs(songs, false);
}

// Runs this program's child test with the variables set; answers the signal that ended it (0: none).
int runChild(const std::map<std::string, std::string>& variables)
{
    std::vector<std::string> environment;
    for (char** each = environ; *each; ++each)
        environment.emplace_back(*each);
    for (const auto& [name, value] : variables)
        environment.push_back(name + "=" + value);
    // The pointers are taken once all strings are in place; a later push_back could move the
    // strings and leave the pointers dangling.
    std::vector<char*> envp;
    for (std::string& each : environment)
        envp.push_back(each.data());
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=RestoreCrashChild.Run";
    char* argv[] = {program.data(), filter.data(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        return -1;
    // If the child has already ended, the signal does no harm: its process id stays taken until
    // waitpid collects it.
    if (variables.count("TOLVA_CRASH_KILL_AFTER_MS")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(variables.at("TOLVA_CRASH_KILL_AFTER_MS"))));
        ::kill(child, SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

struct Scene {
    QString folder;
    QString live;
    QString backups;
};

Scene makeScene(const QString& root)
{
    Scene scene{root, root + QStringLiteral("/Tolva Library.sqlite"), root + QStringLiteral("/Library Backups")};
    // The backup holds two songs, the live library three.
    saveSongs(scene.live, 2);
    {
        // The scope closes the database before its file is removed and replaced below.
        LibraryDatabase database(LibraryDatabase::Location::onDisk(scene.live));
        QDir().mkpath(scene.backups);
        database.backupTo(scene.backups + QStringLiteral("/library-backup-two.sqlite"));
    }
    saveSongs(scene.live + QStringLiteral(".three"), 3);
    // QFile::rename does not overwrite, so the old file has to go first. Its log and shared-memory
    // files go too, as SQLite could otherwise take them for those of the three-song library put in
    // its place.
    QFile::remove(scene.live);
    for (const char* suffix : {"-wal", "-shm"})
        QFile::remove(scene.live + QLatin1String(suffix));
    QFile::rename(scene.live + QStringLiteral(".three"), scene.live);
    BackupManifest manifest;
    BackupEntry entry;
    entry.filename = QStringLiteral("library-backup-two.sqlite");
    entry.metadata.createdAt = QDateTime::currentDateTimeUtc();
    manifest.backups.push_back(entry);
    QFile file(scene.backups + QStringLiteral("/manifest.json"));
    file.open(QIODevice::WriteOnly);
    file.write(encodeBackupManifest(manifest));
    return scene;
}

} // namespace

TEST(RestoreCrashChild, Run)
{
    const char* root = std::getenv("TOLVA_CRASH_ROOT");
    if (!root)
        GTEST_SKIP() << "run by RestoreCrashTest in a child process";
    const QString folder = QString::fromLocal8Bit(root);
    const QString live = folder + QStringLiteral("/Tolva Library.sqlite");
    if (const char* step = std::getenv("TOLVA_CRASH_STEP")) {
        LibraryBackupManager manager(folder + QStringLiteral("/Library Backups"), [] { return std::shared_ptr<Library>(); });
        const std::string target = step;
        // SIGKILL cannot be caught, so no destructor or flush runs after the chosen step, just as
        // when a process is killed from outside.
        manager.setStepObserver([target](const char* reached) {
            if (target == reached)
                std::raise(SIGKILL);
        });
        manager.restore(manager.backups().front(), live);
        // A restore that returns ends here by the same signal, so this mode does not fall through
        // into the snapshot loop.
        std::raise(SIGKILL);
    }
    // Snapshots over and over until the parent kills this process.
    auto library = Library::makeForTesting({}, LibraryDatabase::Location::onDisk(live));
    LibraryBackupManager manager(folder + QStringLiteral("/Library Backups"), [library] { return library; });
    for (;;)
        manager.createBackup(BackupTrigger::manual);
}

TEST(RestoreCrashTest, AKilledRestoreLeavesTheOriginalOrTheRestoredLibrary)
{
    for (std::size_t index = 0; index < std::size(restoreSteps); ++index) {
        QTemporaryDir root;
        const Scene scene = makeScene(root.path());
        ASSERT_EQ(runChild({{"TOLVA_CRASH_ROOT", scene.folder.toStdString()}, {"TOLVA_CRASH_STEP", restoreSteps[index]}}), SIGKILL)
            << restoreSteps[index];
        // Recovery has to run before the live file is opened, since a kill between steps can leave
        // the library under another name.
        LibraryBackupManager::recoverInterruptedRestore(scene.live);
        const bool swapped = std::string(restoreSteps[index]) == "renamed" || std::string(restoreSteps[index]) == "cleaned";
        EXPECT_EQ(songsStoredIn(scene.live), swapped ? 2 : 3) << restoreSteps[index];
        EXPECT_TRUE(SQLiteFiles::passesQuickCheck(scene.live)) << restoreSteps[index];
        // Whatever happened, the previous library can still be had: in place, or kept aside.
        const QStringList kept = QDir(scene.folder).entryList({QStringLiteral("Tolva Library.sqlite.pre-restore-*")});
        const bool previousInBackups = [&] {
            for (const QString& name : QDir(scene.backups).entryList({QStringLiteral("library-backup-*")}))
                if (songsStoredIn(scene.backups + QLatin1Char('/') + name) == 3)
                    return true;
            return false;
        }();
        // Before the swap this holds by itself, as the count above has found the three songs in
        // place. After it, they must be in a backup or in a file kept aside.
        EXPECT_TRUE(!swapped || previousInBackups || !kept.isEmpty()) << restoreSteps[index];
    }
}

TEST(RestoreCrashTest, AKilledSnapshotLeavesTheLibraryAndAReadableManifest)
{
    for (int delay : {50, 300, 800, 1500}) {
        QTemporaryDir root;
        const Scene scene = makeScene(root.path());
        // The delays aim at different moments of the snapshot loop, and the signal is not checked.
        // What counts is the state on disk, read by a new manager from the manifest.
        runChild({{"TOLVA_CRASH_ROOT", scene.folder.toStdString()}, {"TOLVA_CRASH_KILL_AFTER_MS", std::to_string(delay)}});
        EXPECT_EQ(songsStoredIn(scene.live), 3) << delay;
        LibraryBackupManager reread(scene.backups, [] { return std::shared_ptr<Library>(); });
        for (const BackupEntry& entry : reread.backups())
            EXPECT_TRUE(SQLiteFiles::passesQuickCheck(reread.backupPath(entry.filename))) << delay;
    }
}
