// What a user waits for when importing: the built program started as `Tolva FOLDER`, from its start to
// the line "Imported N of N audio files", with its CPU time and peak memory at that line. Three cases:
// 20,000 new files into an empty library, the same files again into that library (nothing new), and
// 2,000 new files into a library of 100,000 songs. The reference, measured first in the same run: a
// bare parallel TagLib read (tags and audio properties) of the same 20,000 files, one thread per core;
// each case's `vs_bare` is its rate over that read's.
//
// The corpus (eight formats, a cover per album, long and non-ASCII names) is made at the first run and
// kept in the build tree (TOLVA_IMPORT_CORPUS names another place); it is read warm from the page cache.
#include "Support/SyntheticLibrary.h"

#include "TolvaCore/Library/Changes/LibraryLaunchTasks.h"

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
#include <QProcess>
#include <QStandardPaths>

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr std::size_t largeCorpus = 20'000;
constexpr std::size_t smallCorpus = 2'000;
constexpr std::size_t librarySongs = 100'000;
constexpr std::size_t migrationCount = 9;

QString programPath;
QString largeFolder;
QString smallFolder;
QString seededUser; // a user with a library of 100,000 songs the program has opened once
QStringList largeFiles;
double bareFilesPerSecond = 0;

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
        if (!QFileInfo(programPath).isExecutable())
            return false;
        const QString kept = qEnvironmentVariable(
            "TOLVA_IMPORT_CORPUS", QCoreApplication::applicationDirPath() + QStringLiteral("/../import-corpus"));
        largeFolder = kept + QStringLiteral("/Large");
        smallFolder = kept + QStringLiteral("/Small");
        const QString complete = kept + QStringLiteral("/complete-v1");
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
