// Library maintenance on 100,000 songs whose files are in the music folder: an update pass that finds
// nothing, one that finds 1,000 new files, a snapshot, a restore, and the time from a file appearing
// in the folder to its song in the library (through the monitor's 2.0 s quiet period). New files are
// real tagged FLAC files, read through the extractor's pool and metadata cache as the program reads
// them; the library's own files are empty stand-ins that no pass reads, since none changed. CPU time is
// the whole process's, every thread of the pass included.
#include "Support/SyntheticLibrary.h"
// The synthetic library lives in the test support library, which benchmarks do not link.
#include "Support/SyntheticLibrary.cpp"

#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/LibraryStateForTests.h"
#include "TolvaCore/Maintenance/FileSystemMonitor.h"
#include "TolvaCore/Maintenance/LibraryBackupManager.h"
#include "TolvaCore/Maintenance/LibraryUpdateHelper.h"

#include "TolvaKernel/KernelStorage.h"

#include "TagBridge/TagLibWrapper.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <SQLiteCpp/Statement.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace Tolva;

constexpr std::size_t songCount = 100'000;

QString libraryPath;
QString musicFolder;
QString backupsFolder;
std::shared_ptr<Library> library;
std::shared_ptr<LibraryUpdateHelper> helper;
std::shared_ptr<LibraryUpdateHelper> watchingHelper;
UnavailableSystemLibrary systemLibrary;
int newFolderCount = 0;

std::shared_ptr<ConcurrentSongDataExtractor> extractor;

// A small real audio file with tags of its own; written under a hidden name and then renamed into
// place, as a download would, so no reader sees it half written.
void writeTaggedFile(const QString& path, int number)
{
    const QFileInfo info(path);
    QDir().mkpath(info.absolutePath());
    const QString hidden = info.absolutePath() + QStringLiteral("/.") + info.fileName();
    QFile::remove(hidden);
    QFile::copy(QStringLiteral(TOLVA_BENCH_FIXTURES) + QStringLiteral("/silence.flac"), hidden);
    QFile::setPermissions(hidden, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    TagLibWrapper::setMetadata(hidden, {{QStringLiteral("TITLE"), QStringLiteral("Arrival %1").arg(number)},
                                        {QStringLiteral("ARTIST"), QStringLiteral("Artist %1").arg(number % 97)},
                                        {QStringLiteral("ALBUM"), QStringLiteral("Album %1").arg(number % 389)},
                                        {QStringLiteral("TRACKNUMBER"), QString::number(number % 14 + 1)},
                                        {QStringLiteral("GENRE"), QStringLiteral("Ambient")}});
    QFile::rename(hidden, path);
}

bool writeSyntheticLibrary(const QString& path)
{
    const pid_t child = fork();
    if (child == 0) {
        TestSupport::createLibraryDatabase(path, 9, [](SQLite::Database& db) {
            TestSupport::insertSongRecords(db, TestSupport::syntheticSongRecords(songCount));
            db.exec("INSERT OR REPLACE INTO schema_meta (key, value) VALUES ('archive_imported_v1', 'bench')");
            // Scanned after its files were written: no pass reads them again.
            SQLite::Statement scanned(db, "INSERT OR REPLACE INTO schema_meta (key, value) VALUES ('last_file_scan', ?)");
            scanned.bind(1, QString::number(static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0 + 1, 'f', 3).toStdString());
            scanned.exec();
        });
        _exit(0);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool writeMusicFiles()
{
    for (const SongRecord& record : TestSupport::syntheticSongRecords(songCount)) {
        const QString path = musicFolder + QLatin1Char('/') + *record.filename;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
    }
    return true;
}

// Polls without spinning, so the process's CPU time is the work's.
void spinUntil(const std::function<bool()>& condition)
{
    while (!condition()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::shared_ptr<LibraryUpdateHelper> makeHelper(bool watching)
{
    LibraryUpdateHelper::Services services;
    services.extractor = extractor;
    services.musicFolder = [] { return std::optional<QString>(musicFolder); };
    services.enableFileSystemMonitoring = watching;
    return LibraryUpdateHelper::make(*library, systemLibrary, services);
}

// One pass, from the call to the arrival of the folder side, with its writes stored.
void runPass(LibraryUpdateHelper& pass)
{
    bool arrived = false;
    pass.setFinalContainerReady([&](const LibraryUpdateContainer&) { arrived = true; });
    LibraryTesting::setUpdating(*library, true);
    pass.updateLibrary();
    spinUntil([&] { return arrived; });
    library->waitForQueuedWrites();
    LibraryTesting::setUpdating(*library, false);
    pass.resetAfterUpdate();
}

void BM_UpdatePassWithoutChanges(benchmark::State& state)
{
    for (auto _ : state)
        runPass(*helper);
    state.counters["songs"] = static_cast<double>(library->lookups().totalSongCount());
}
BENCHMARK(BM_UpdatePassWithoutChanges)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(5);

void BM_UpdatePassFinding1000NewFiles(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString folder = musicFolder + QStringLiteral("/New Arrivals %1").arg(++newFolderCount);
        QDir().mkpath(folder);
        for (int index = 0; index < 1000; ++index)
            writeTaggedFile(folder + QStringLiteral("/%1.flac").arg(index), newFolderCount * 1000 + index);
        state.ResumeTiming();
        runPass(*helper);
    }
    state.counters["songs"] = static_cast<double>(library->lookups().totalSongCount());
}
BENCHMARK(BM_UpdatePassFinding1000NewFiles)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);

void BM_Snapshot(benchmark::State& state)
{
    LibraryBackupManager manager(backupsFolder, [] { return library; });
    for (auto _ : state)
        benchmark::DoNotOptimize(manager.createBackup(BackupTrigger::manual).kind);
}
BENCHMARK(BM_Snapshot)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(5);

// Over a copy of the library, with the safety snapshot of that copy taken first.
void BM_Restore(benchmark::State& state)
{
    LibraryBackupManager withLibrary(backupsFolder, [] { return library; });
    const BackupEntry entry = *withLibrary.createBackup(BackupTrigger::manual).entry;
    const QString target = QFileInfo(libraryPath).absolutePath() + QStringLiteral("/restore-target.sqlite");
    QFile::copy(libraryPath, target);
    LibraryBackupManager withoutLibrary(backupsFolder, [] { return std::shared_ptr<Library>(); });
    for (auto _ : state)
        withoutLibrary.restore(entry, target);
}
BENCHMARK(BM_Restore)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);

void BM_FileAppearsToSong(benchmark::State& state)
{
    watchingHelper->startMonitoringIfEnabled();
    // Files made before the watches are in place raise no event.
    spinUntil([] { return watchingHelper->fileSystemMonitor()->statistics().isMonitoring; });
    for (auto _ : state) {
        const qint64 before = library->lookups().totalSongCount();
        ++newFolderCount;
        writeTaggedFile(musicFolder + QStringLiteral("/appeared-%1.flac").arg(newFolderCount), newFolderCount);
        spinUntil([&] {
            watchingHelper->waitForOperations();
            library->waitForQueuedWrites();
            return library->lookups().totalSongCount() > before;
        });
    }
    watchingHelper->stopMonitoringIfActive();
}
BENCHMARK(BM_FileAppearsToSong)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    const QTemporaryDir folder;
    return BenchSupport::runBenchmarks(
        argc, argv,
        {.setUp =
             [&] {
                 libraryPath = folder.path() + QStringLiteral("/Tolva Library.sqlite");
                 backupsFolder = folder.path() + QStringLiteral("/Library Backups");
                 musicFolder = KernelStorage::musicFolderURL()->toLocalFile();
                 if (!writeMusicFiles() || !writeSyntheticLibrary(libraryPath))
                     return false;
                 MetadataCache::Options memoryOnly;
                 memoryOnly.filePath = std::nullopt;
                 extractor = std::make_shared<ConcurrentSongDataExtractor>(memoryOnly);
                 library = Library::makeForTesting({}, LibraryDatabase::Location::onDisk(libraryPath));
                 library->waitForQueuedWrites();
                 helper = makeHelper(false);
                 watchingHelper = makeHelper(true);
                 // The first pass after a launch looks for what changed since the recorded scan.
                 runPass(*helper);
                 return true;
             },
         .tearDown =
             [] {
                 helper.reset();
                 watchingHelper.reset();
                 extractor.reset();
                 library->waitForQueuedWrites();
                 library.reset();
             }});
}
