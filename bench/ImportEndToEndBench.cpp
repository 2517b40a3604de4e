// What a user waits for when importing: the built program started as `Tolva FOLDER`, from its start to
// the line "Imported N of N audio files", with its CPU time and peak memory at that line. Three cases:
// 20,000 new files into an empty library, the same files again into that library (nothing new), and
// 2,000 new files into a library of 100,000 songs. The floor, measured first in the same run: a
// parallel `cp` of the same 20,000 files into a folder of the benchmark's home, and a bare parallel
// TagLib read (tags and audio properties) of them, one thread per core. Each case's `vs_bare` is its
// rate over that read's; `vs_floor` its time over the copy's and the read's together, `cpu_vs_floor`
// its CPU over theirs.
//
// The corpus (eight formats, a cover per album, long and non-ASCII names) is made at the first run and
// kept in the build tree (TOLVA_IMPORT_CORPUS names another place, TOLVA_IMPORT_FILES a smaller large
// set); it is read warm from the page cache.
#include "Support/SyntheticLibrary.h"

#include "TolvaCore/Library/Changes/LibraryLaunchTasks.h"

#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"

#include "BenchMain.h"
#include "ImportCorpus.h"
#include "ProgramRun.h"

#include <benchmark/benchmark.h>

#include <fileref.h>
#include <tag.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

std::size_t largeCorpus = 20'000;
constexpr std::size_t smallCorpus = 2'000;
constexpr std::size_t librarySongs = 100'000;
constexpr std::size_t migrationCount = 9;

QString programPath;
QString largeFolder;
QString smallFolder;
QString seededUser; // a user with a library of 100,000 songs the program has opened once
QStringList largeFiles;
double bareFilesPerSecond = 0;
// What a copy and a read of the large set cost together, per run.
struct Floor {
    double copyWall = 0;
    double copyCpu = 0;
    double readWall = 0;
    double readCpu = 0;
    double wall() const { return copyWall + readWall; }
    double cpu() const { return copyCpu + readCpu; }
} largeFloor;

QString supportFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Tolva");
}

QString databaseFile()
{
    return supportFolder() + QStringLiteral("/Tolva Library.sqlite");
}

// What the program keeps of a user: its data, its settings, its library folder.
QStringList userFolders()
{
    return {supportFolder(), QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
            QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation),
            QStandardPaths::writableLocation(QStandardPaths::MusicLocation)};
}

// A new user: nothing the program kept is left.
void forgetUser()
{
    for (const QString& folder : userFolders()) {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
    }
}

bool copyFolder(const QString& from, const QString& to)
{
    QDir(to).removeRecursively();
    QDir().mkpath(QFileInfo(to).absolutePath());
    QProcess copy;
    copy.start(QStringLiteral("cp"), {QStringLiteral("-a"), from, to});
    return copy.waitForFinished(600'000) && copy.exitStatus() == QProcess::NormalExit && copy.exitCode() == 0;
}

// The user's folders kept under `snapshot`, or put back from there.
bool keepUser(const QString& snapshot)
{
    const QStringList folders = userFolders();
    for (qsizetype index = 0; index < folders.size(); ++index)
        if (!copyFolder(folders[index], snapshot + QStringLiteral("/%1").arg(index)))
            return false;
    return true;
}

bool restoreUser(const QString& snapshot)
{
    const QStringList folders = userFolders();
    for (qsizetype index = 0; index < folders.size(); ++index)
        if (!copyFolder(snapshot + QStringLiteral("/%1").arg(index), folders[index]))
            return false;
    return true;
}

// Written by a child process, so the rows held while writing stay out of this process.
bool writeSeededLibrary(const QString& path)
{
    const pid_t child = fork();
    if (child == 0) {
        TestSupport::createLibraryDatabase(path, migrationCount, [](SQLite::Database& db) {
            TestSupport::insertSongRecords(db, TestSupport::syntheticSongRecords(librarySongs));
            db.exec("INSERT OR REPLACE INTO schema_meta (key, value) VALUES ('archive_imported_v1', 'bench')");
            // The once-only passes over every song an earlier launch of this version finished: the
            // launch the snapshot is taken after ends before they do, and each measured run would
            // start them again.
            SQLite::Statement done(db, "INSERT OR REPLACE INTO schema_meta (key, value) VALUES (?, 'bench')");
            for (const char* key : {Tolva::LibraryLaunchTasks::soundCheckGainRemediationSentinel,
                                    Tolva::LibraryLaunchTasks::recentlyAddedBackfillSentinel,
                                    Tolva::LibraryLaunchTasks::releaseYearBackfillSentinel,
                                    Tolva::LibraryLaunchTasks::lyricsBackfillSentinel}) {
                done.reset();
                done.bind(1, key);
                done.exec();
            }
        });
        // What an earlier launch left for later (counts, sort keys, indexes) done too: the launch the
        // snapshot is taken after is ended before it would be, and a user's library has it done.
        const std::unique_ptr<Tolva::LibraryDatabase> opened = Tolva::LibraryDatabase::open(path);
        while (opened->doNextDeferredWork()) {
        }
        opened->close();
        _exit(0);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A user with the seeded library as the program leaves it after a launch (derived columns, first-launch
// bookkeeping, its library folder made), kept under `snapshot`, so a measured run does only the import.
bool prepareSeededUser(const QString& snapshot)
{
    forgetUser();
    QDir().mkpath(supportFolder());
    if (!writeSeededLibrary(databaseFile()))
        return false;
    const BenchSupport::ProgramRun launch = BenchSupport::runProgram(
        programPath, {}, [](const std::string& line) { return line.rfind("Startup complete at ", 0) == 0; },
        BenchSupport::Ending::terminate);
    return launch.completed && keepUser(snapshot);
}

double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The CPU of the child processes waited for so far.
double childrenSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The large set copied by one `cp` per core, each given the files of every so many artists with their
// folders (`--parents`), into a fresh folder of the home, where the program's library folder lies too. Timed
// from the copies' start to the last one's end.
void BM_ParallelCopy(benchmark::State& state)
{
    const unsigned copiers = std::max(1u, std::thread::hardware_concurrency());
    const QString target = QStandardPaths::writableLocation(QStandardPaths::HomeLocation) + QStringLiteral("/copied");
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        QDir(target).removeRecursively();
        // An artist's folder is one copier's: two making the same folder at once would fail.
        std::vector<QStringList> shares(copiers);
        QHash<QString, std::size_t> copierOf;
        for (const QString& file : largeFiles) {
            const QString relative = QDir(largeFolder).relativeFilePath(file);
            const QString artist = relative.section(u'/', 0, 0);
            const auto copier = copierOf.constFind(artist);
            const std::size_t chosen = copier != copierOf.constEnd() ? *copier : copierOf.size() % copiers;
            copierOf.insert(artist, chosen);
            shares[chosen] << relative;
        }
        for (QStringList& share : shares)
            share = QStringList{QStringLiteral("--parents"), QStringLiteral("--preserve=timestamps"), QStringLiteral("--reflink=auto"),
                                QStringLiteral("-t"), target}
                  + share;
        QDir().mkpath(target);
        const double started = childrenSeconds();
        const auto startedAt = std::chrono::steady_clock::now();
        std::vector<std::unique_ptr<QProcess>> running;
        for (const QStringList& share : shares) {
            auto& copy = running.emplace_back(std::make_unique<QProcess>());
            copy->setWorkingDirectory(largeFolder);
            copy->start(QStringLiteral("cp"), share);
        }
        QByteArray failure;
        for (const auto& copy : running) {
            if (!copy->waitForFinished(600'000) || copy->exitStatus() != QProcess::NormalExit || copy->exitCode() != 0)
                failure += copy->readAllStandardError().left(300);
        }
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt).count();
        state.SetIterationTime(took);
        wall += took;
        cpu += childrenSeconds() - started;
        if (!failure.isEmpty()) {
            state.SkipWithError(("cp failed: " + failure.toStdString()).c_str());
            break;
        }
    }
    QDir(target).removeRecursively();
    state.counters["files_per_second"] =
        benchmark::Counter(static_cast<double>(largeFiles.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    state.counters["copiers"] = copiers;
    largeFloor.copyWall = wall / static_cast<double>(state.iterations());
    largeFloor.copyCpu = cpu / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ParallelCopy)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

void BM_BareTagLibRead(benchmark::State& state)
{
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        const double started = processSeconds();
        const auto startedAt = std::chrono::steady_clock::now();
        std::atomic<int> next{0};
        std::atomic<int> read{0};
        std::vector<std::thread> readers;
        for (unsigned thread = 0; thread < threads; ++thread) {
            readers.emplace_back([&] {
                for (int index = next++; index < largeFiles.size(); index = next++) {
                    TagLib::FileRef file(QFile::encodeName(largeFiles[index]).constData(), true,
                                         TagLib::AudioProperties::Average);
                    if (file.isNull() || !file.audioProperties())
                        continue;
                    const TagLib::Tag* tag = file.tag();
                    benchmark::DoNotOptimize(tag->title().size() + tag->artist().size() + tag->album().size()
                                             + tag->track() + file.audioProperties()->lengthInMilliseconds());
                    ++read;
                }
            });
        }
        for (std::thread& reader : readers)
            reader.join();
        cpu += processSeconds() - started;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt).count();
        if (read.load() != largeFiles.size())
            state.SkipWithError("not every file could be read");
    }
    state.counters["files_per_second"] =
        benchmark::Counter(static_cast<double>(largeFiles.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    state.counters["threads"] = threads;
    // The cases' ratios are to this rate: the benchmarks run in the order they are registered.
    bareFilesPerSecond = static_cast<double>(largeFiles.size()) * static_cast<double>(state.iterations()) / wall;
    largeFloor.readWall = wall / static_cast<double>(state.iterations());
    largeFloor.readCpu = cpu / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BareTagLibRead)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

struct Totals {
    double wall = 0;
    double cpu = 0;
    double peak = 0;
    int runs = 0;
};

// `prepare` runs untimed before each run; the run is the program importing `folder`.
void importEndToEnd(benchmark::State& state, const QString& folder, std::size_t files, int expectedAdded,
                    const std::function<bool()>& prepare)
{
    Totals totals;
    const std::string expected = "Imported " + std::to_string(expectedAdded) + " of " + std::to_string(files) + " ";
    for (auto _ : state) {
        if (!prepare()) {
            state.SkipWithError("the library could not be prepared");
            return;
        }
        const BenchSupport::ProgramRun run =
            BenchSupport::runProgram(programPath, {folder}, BenchSupport::isImportSummary, BenchSupport::Ending::terminate);
        if (!run.completed || (run.line + " ").rfind(expected, 0) != 0) {
            state.SkipWithError(("the import did not end as expected: " + run.line).c_str());
            return;
        }
        state.SetIterationTime(run.wallSeconds);
        totals.wall += run.wallSeconds;
        totals.cpu += run.cpuSeconds;
        totals.peak = std::max(totals.peak, run.peakMegabytes);
        ++totals.runs;
    }
    const double rate = static_cast<double>(files) * totals.runs / totals.wall;
    state.counters["files_per_second"] = rate;
    state.counters["cpu_s"] = totals.cpu / totals.runs;
    state.counters["cpu_ms_per_file"] = totals.cpu / totals.runs / static_cast<double>(files) * 1000.0;
    state.counters["peak_MB"] = totals.peak;
    state.counters["vs_bare"] = bareFilesPerSecond > 0 ? rate / bareFilesPerSecond : 0;
    // The floor scaled to this case's files: what a copy and a read of as many would cost.
    const double share = static_cast<double>(files) / static_cast<double>(largeFiles.size());
    if (largeFloor.wall() > 0 && files > 0) {
        state.counters["floor_s"] = largeFloor.wall() * share;
        state.counters["vs_floor"] = totals.wall / totals.runs / (largeFloor.wall() * share);
        state.counters["cpu_vs_floor"] = totals.cpu / totals.runs / (largeFloor.cpu() * share);
    }
}

void BM_NewFilesIntoEmptyLibrary(benchmark::State& state)
{
    importEndToEnd(state, largeFolder, largeCorpus, static_cast<int>(largeCorpus), [] {
        forgetUser();
        return true;
    });
}

// The library the case before left holds every file already.
void BM_KnownFilesAgain(benchmark::State& state)
{
    importEndToEnd(state, largeFolder, largeCorpus, 0, [] { return QFileInfo::exists(databaseFile()); });
}

void BM_NewFilesIntoLibraryOf100k(benchmark::State& state)
{
    importEndToEnd(state, smallFolder, smallCorpus, static_cast<int>(smallCorpus), [] { return restoreUser(seededUser); });
}

} // namespace

BENCHMARK(BM_NewFilesIntoEmptyLibrary)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_KnownFilesAgain)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_NewFilesIntoLibraryOf100k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

int main(int argc, char** argv)
{
    BenchSupport::Stages stages;
    stages.setUp = [] {
        programPath = BenchSupport::builtProgram();
        if (const int files = qEnvironmentVariableIntValue("TOLVA_IMPORT_FILES"); files > 0)
            largeCorpus = static_cast<std::size_t>(files);
        if (!QFileInfo(programPath).isExecutable())
            return false;
        const QString kept = qEnvironmentVariable(
            "TOLVA_IMPORT_CORPUS", QCoreApplication::applicationDirPath() + QStringLiteral("/../import-corpus"));
        largeFolder = kept + QStringLiteral("/Large");
        smallFolder = kept + QStringLiteral("/Small");
        const QString complete = kept + QStringLiteral("/complete-v1-%1").arg(largeCorpus);
        if (!QFileInfo::exists(complete)) {
            QDir(kept).removeRecursively();
            const QString work = kept + QStringLiteral("/sources");
            if (BenchSupport::makeImportCorpus(largeFolder, largeCorpus, 7, work).size() != largeCorpus
                || BenchSupport::makeImportCorpus(smallFolder, smallCorpus, 11, work).size() != smallCorpus)
                return false;
            QFile(complete).open(QIODevice::WriteOnly);
        }
        largeFiles = BenchSupport::filesBelow(largeFolder);
        seededUser = QDir(QStandardPaths::writableLocation(QStandardPaths::HomeLocation)).filePath(QStringLiteral("seeded-user"));
        return largeFiles.size() == largeCorpus && prepareSeededUser(seededUser);
    };
    return BenchSupport::runBenchmarks(argc, argv, stages);
}
