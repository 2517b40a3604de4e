// The library at scale: 100,000, 300,000 and 1,000,000 synthetic songs, each size in its own process
// (run without "--songs=N", the program runs itself once per size). Per size: the program's launch from
// process start to "Startup complete" with its peak memory, the first (cold) and the following
// keystrokes of a search, the first keystroke of a later launch (a process of its own), the Songs, Albums and Artists sections first built and after a change of
// one song, and first built in a later launch, the memory of a library opened, used and closed three times in one process (a process of its
// own), and last (it changes the library) the program started as `Tolva FOLDER` importing 2,000 new
// files into it, to its line "Imported 2000 of 2000". The library file is written by a child process so
// its rows do not count in any peak. The files imported are made at the first run and kept in the build
// tree.
#include "Tolva/Browse/Search/SearchResults.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/LibraryStateForTests.h"

#include "VeskKitCore/Dispatch/Dispatch.h"

#include "BenchMain.h"
#include "ImportCorpus.h"
#include "LibraryOpening.h"
#include "ProcessMemory.h"
#include "ProgramLaunch.h"
#include "ProgramRun.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::array<std::size_t, 3> sizes = {100'000, 300'000, 1'000'000};
constexpr std::size_t migrationCount = 9;
constexpr const char* sizeFlag = "--songs=";
constexpr std::size_t importedFiles = 2'000;

std::size_t songCount = 0;
QString programPath;
QString libraryPath;

double ownPeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Open to ready: process start to "Startup complete", with the child's CPU time and peak memory to it.
void launchToReady(benchmark::State& state)
{
    BenchSupport::ProgramLaunch total;
    int launches = 0;
    for (auto _ : state) {
        const auto launch = BenchSupport::launchToStartupComplete(programPath);
        if (!launch.completed) {
            state.SkipWithError("the program did not report startup complete");
            return;
        }
        state.SetIterationTime(launch.wallSeconds);
        total.cpuSeconds += launch.cpuSeconds;
        total.peakMegabytes = std::max(total.peakMegabytes, launch.peakMegabytes);
        ++launches;
    }
    if (launches == 0)
        return;
    state.counters["cpu_s"] = total.cpuSeconds / launches;
    state.counters["peak_rss_MB"] = total.peakMegabytes;
}

std::shared_ptr<Tolva::Library> openLibrary()
{
    return BenchSupport::openLibrary(libraryPath);
}

void closeLibrary(std::shared_ptr<Tolva::Library>& library)
{
    BenchSupport::closeLibrary(library);
}

// The library the in-process benchmarks share, opened at first use.
std::shared_ptr<Tolva::Library> sharedLibrary;

Tolva::Library& openedLibrary()
{
    if (!sharedLibrary)
        sharedLibrary = openLibrary();
    return *sharedLibrary;
}

// The texts typed, keystroke by keystroke.
const std::array<const char*, 4> typedTexts = {"h", "ho", "hop", "love"};
constexpr std::size_t songPage = 50;

// The time each part of a keystroke took, summed over the iterations.
struct KeystrokeParts {
    double songs = 0;
    double albums = 0;
    double artists = 0;

    void report(benchmark::State& state) const
    {
        const auto perIteration = [&](double seconds) { return seconds * 1000.0 / double(state.iterations()); };
        state.counters["songs_ms"] = perIteration(songs);
        state.counters["albums_ms"] = perIteration(albums);
        state.counters["artists_ms"] = perIteration(artists);
    }
};

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What the search screen reads for a keystroke: the songs and albums found with their first pages, the
// artists.
std::size_t searchAll(Tolva::Library& library, const QString& text, KeystrokeParts& parts)
{
    auto start = std::chrono::steady_clock::now();
    const Tolva::FoundSongs songs = library.search().searchSongs(text);
    const Tolva::SongList shown = songs.page(0, songPage);
    benchmark::DoNotOptimize(shown.size());
    parts.songs += secondsSince(start);
    start = std::chrono::steady_clock::now();
    const Tolva::FoundAlbums foundAlbums = library.search().findAlbums(text);
    benchmark::DoNotOptimize(foundAlbums.page(0, songPage).size());
    const std::size_t albums = foundAlbums.size();
    parts.albums += secondsSince(start);
    start = std::chrono::steady_clock::now();
    const std::size_t artists = library.search().searchArtists(text).size();
    parts.artists += secondsSince(start);
    return songs.size() + albums + artists;
}

// The first keystroke in a library just opened, before any preparation of the search has finished,
// read off the main thread as the search screen reads it. The first opening finds no saved copy of
// the search and, after an upgrade, no stored album and artist rows; the later ones find what the
// one before left, as a launch does: first_ms and later_ms tell them apart.
void coldSearchKeystroke(benchmark::State& state)
{
    std::size_t found = 0;
    KeystrokeParts parts;
    double first = 0;
    double later = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto library = openLibrary();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        std::thread screen([&] { found = searchAll(*library, QString::fromUtf8(typedTexts[0]), parts); });
        screen.join();
        (first == 0 ? first : later) += secondsSince(start);
        state.PauseTiming();
        closeLibrary(library);
        state.ResumeTiming();
    }
    parts.report(state);
    state.counters["first_ms"] = first * 1000.0;
    if (state.iterations() > 1)
        state.counters["later_ms"] = later * 1000.0 / double(state.iterations() - 1);
    state.counters["found"] = double(found);
    state.counters["peak_rss_MB"] = ownPeakMegabytes();
}

constexpr const char* keystrokeChildFlag = "--first-keystroke-of=";

constexpr const char* screenKeystrokeChildFlag = "--first-screen-keystroke-of=";

// The child of laterLaunchKeystroke: opens the library as a launch does and types the first letter at
// once; prints "total songs albums artists" in milliseconds and its peak in MB on one line. With
// `wholeScreen` the search screen's whole answer is timed (its sections built, as the screen builds
// them), after the songs' groups were read, as the screen reads them once it opens.
int firstKeystrokeOf(int argc, char** argv, const QString& path, bool wholeScreen)
{
    QCoreApplication application(argc, argv);
    libraryPath = path;
    auto library = openLibrary();
    KeystrokeParts parts;
    Tolva::SearchSongGroupsCache groups;
    if (wholeScreen)
        std::thread([&] { Tolva::SearchResults::prepare(*library, groups); }).join();
    const auto start = std::chrono::steady_clock::now();
    std::thread screen([&] {
        const QString text = QString::fromUtf8(typedTexts[0]);
        if (wholeScreen)
            benchmark::DoNotOptimize(Tolva::SearchResults::build(text, Tolva::SearchResults::search(*library, text, &groups)).size());
        else
            searchAll(*library, text, parts);
    });
    screen.join();
    const double total = secondsSince(start);
    std::printf("%.3f %.3f %.3f %.3f %.1f\n", total * 1000.0, parts.songs * 1000.0, parts.albums * 1000.0,
                parts.artists * 1000.0, ownPeakMegabytes());
    std::fflush(stdout);
    closeLibrary(library);
    return EXIT_SUCCESS;
}

// The first keystroke of a later launch: a new process opens the library the launch before left,
// with the search's saved copies beside it (warm in the page cache, as after a restart of the program),
// and types the first letter before its own preparation ends. The peak is the child's.
void laterLaunchKeystroke(benchmark::State& state)
{
    const bool wholeScreen = state.range(0) != 0;
    if (sharedLibrary)
        closeLibrary(sharedLibrary);
    // A launch that ran its preparation to the end leaves the copies.
    auto before = openLibrary();
    closeLibrary(before);
    KeystrokeParts parts;
    double peak = 0;
    for (auto _ : state) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(sizeFlag) + QString::number(songCount),
                     QString::fromLatin1(wholeScreen ? screenKeystrokeChildFlag : keystrokeChildFlag) + libraryPath});
        double total = 0, songs = 0, albums = 0, artists = 0, childPeak = 0;
        if (!child.waitForFinished(-1) || child.exitCode() != 0
            || std::sscanf(child.readAllStandardOutput().constData(), "%lf %lf %lf %lf %lf", &total, &songs, &albums,
                           &artists, &childPeak) != 5) {
            state.SkipWithError("the later launch did not answer");
            return;
        }
        state.SetIterationTime(total / 1000.0);
        parts.songs += songs / 1000.0;
        parts.albums += albums / 1000.0;
        parts.artists += artists / 1000.0;
        peak = std::max(peak, childPeak);
    }
    parts.report(state);
    state.counters["peak_rss_MB"] = peak;
}

// A following keystroke: the search prepared, the screen holding the results of the text before.
void searchKeystroke(benchmark::State& state)
{
    Tolva::Library& library = openedLibrary();
    library.search().prepareSearch();
    const QString text = QString::fromUtf8(typedTexts[std::size_t(state.range(0))]);
    std::size_t found = 0;
    KeystrokeParts parts;
    for (auto _ : state)
        found = searchAll(library, text, parts);
    parts.report(state);
    state.SetLabel(text.toStdString());
    state.counters["found"] = double(found);
    state.counters["peak_rss_MB"] = ownPeakMegabytes();
}

Tolva::LibrarySectionedViews::ViewPtr sectionedView(Tolva::Library& library, int kind)
{
    switch (kind) {
    case 0:
        return library.views().sectionedSongs();
    case 1:
        return library.views().sectionedAlbumsByTitle();
    default:
        return library.views().sectionedArtists();
    }
}

// A section list (0 songs, 1 albums, 2 artists) built after the library moved: with `oneSong` after an
// edit of one song's title, else after a change that does not say what it changed (a first build).
void sections(benchmark::State& state)
{
    Tolva::Library& library = openedLibrary();
    const int kind = int(state.range(0));
    const bool oneSong = state.range(1) != 0;
    // After a change of one song the library has settled, its list built and its search prepared: the
    // first timed build follows one edit.
    if (oneSong) {
        sectionedView(library, kind);
        library.search().waitForPreparation();
    }
    int rows = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (oneSong)
            BenchSupport::retitleOneSong(library, ++round);
        else
            LibraryTesting::bumpEntityVersion(library);
        state.ResumeTiming();
        const auto view = sectionedView(library, kind);
        if (!view || view->totalCount() == 0) {
            state.SkipWithError("no view");
            break;
        }
        rows = view->totalCount();
    }
    state.counters["rows"] = double(rows);
}

// A section list first built in a later launch: the library an earlier launch left with its upgrade
// work done and its search's copies saved is opened again, and the list is built at once, beside that
// launch's own work, as a user who opens the section right after the start meets it.
void sectionsAtLaterLaunch(benchmark::State& state)
{
    if (sharedLibrary)
        closeLibrary(sharedLibrary);
    {
        auto earlier = openLibrary();
        while (LibraryTesting::databaseWorkWaits(*earlier)) {
            earlier->waitForQueuedWrites();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        closeLibrary(earlier);
    }
    const int kind = int(state.range(0));
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto library = openLibrary();
        state.ResumeTiming();
        const auto view = sectionedView(*library, kind);
        state.PauseTiming();
        rows = view ? view->totalCount() : 0;
        closeLibrary(library);
        state.ResumeTiming();
        if (rows == 0) {
            state.SkipWithError("no view");
            break;
        }
    }
    state.counters["rows"] = double(rows);
}

constexpr const char* reopeningChildFlag = "--reopenings-of=";
constexpr int reopenings = 3;

// Resident now, all that was freed handed back first (what a closed library leaves is what stays).
double residentMegabytes()
{
    VeskKitCore::finishBackgroundWork(std::chrono::seconds(60));
    ::malloc_trim(0);
    return double(BenchSupport::statusKiB(0, "VmRSS:")) / 1024.0;
}

// What a user does in a library just opened: types in the search before its preparation ends and
// after, and opens the Songs, Albums and Artists sections.
void searchAndBrowse(Tolva::Library& library)
{
    KeystrokeParts parts;
    std::thread([&] { searchAll(library, QString::fromUtf8(typedTexts[0]), parts); }).join();
    library.search().waitForPreparation();
    std::thread([&] {
        for (const char* text : typedTexts)
            searchAll(library, QString::fromUtf8(text), parts);
    }).join();
    for (int kind = 0; kind < 3; ++kind)
        benchmark::DoNotOptimize(sectionedView(library, kind));
}

// The child of reopenedLibrary: opens, uses and closes the library again and again; prints per round
// its peak and, once it is closed, what stays resident beyond the size before the first opening (MB).
int reopeningsOf(int argc, char** argv, const QString& path)
{
    QCoreApplication application(argc, argv);
    libraryPath = path;
    const double before = residentMegabytes();
    for (int round = 0; round < reopenings; ++round) {
        BenchSupport::resetPeak(0);
        auto library = openLibrary();
        searchAndBrowse(*library);
        closeLibrary(library);
        const double peak = double(BenchSupport::statusKiB(0, "VmHWM:")) / 1024.0;
        std::printf("%.1f %.1f ", peak, residentMegabytes() - before);
    }
    std::printf("\n");
    std::fflush(stdout);
    return EXIT_SUCCESS;
}

// A library opened, searched and browsed, and closed, three times in one process of its own (so that
// nothing the other benchmarks opened counts): the peak of each opening (peak_N_MB) and what stays
// resident after each closing beyond the size before the first (kept_N_MB). A closed library that
// kept nothing costs each opening what the first did.
void reopenedLibrary(benchmark::State& state)
{
    if (sharedLibrary)
        closeLibrary(sharedLibrary);
    for (auto _ : state) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const auto start = std::chrono::steady_clock::now();
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(sizeFlag) + QString::number(songCount),
                     QString::fromLatin1(reopeningChildFlag) + libraryPath});
        const bool finished = child.waitForFinished(-1) && child.exitCode() == 0;
        state.SetIterationTime(secondsSince(start));
        const QList<QByteArray> figures = child.readAllStandardOutput().simplified().split(' ');
        if (!finished || figures.size() != 2 * reopenings) {
            state.SkipWithError("the reopenings did not answer");
            return;
        }
        for (int round = 0; round < reopenings; ++round) {
            const std::string suffix = std::to_string(round + 1) + "_MB";
            state.counters["peak_" + suffix] = figures[2 * round].toDouble();
            state.counters["kept_" + suffix] = figures[2 * round + 1].toDouble();
        }
    }
}

// The folder of new files to import, made once and kept beside the benchmarks.
QString importFolder()
{
    const QString kept = QCoreApplication::applicationDirPath() + QStringLiteral("/../scale-import-corpus");
    const QString folder = kept + QStringLiteral("/Files");
    const QString complete = kept + QStringLiteral("/complete-v1");
    if (!QFileInfo::exists(complete)) {
        QDir(kept).removeRecursively();
        if (BenchSupport::makeImportCorpus(folder, importedFiles, 13, kept + QStringLiteral("/sources")).size() != importedFiles)
            return {};
        QFile(complete).open(QIODevice::WriteOnly);
    }
    return folder;
}

// The program importing the new files into the library of this size, from its start to its summary.
void importIntoLibrary(benchmark::State& state)
{
    if (sharedLibrary)
        closeLibrary(sharedLibrary);
    const QString folder = importFolder();
    if (folder.isEmpty()) {
        state.SkipWithError("the files to import could not be made");
        return;
    }
    const std::string expected = "Imported " + std::to_string(importedFiles) + " of " + std::to_string(importedFiles) + " ";
    for (auto _ : state) {
        const auto run =
            BenchSupport::runProgram(programPath, {folder}, BenchSupport::isImportSummary, BenchSupport::Ending::terminate);
        if (!run.completed || (run.line + " ").rfind(expected, 0) != 0) {
            state.SkipWithError(("the import did not end as expected: " + run.line).c_str());
            return;
        }
        state.SetIterationTime(run.wallSeconds);
        state.counters["files_per_second"] = double(importedFiles) / run.wallSeconds;
        state.counters["cpu_s"] = run.cpuSeconds;
        state.counters["peak_rss_MB"] = run.peakMegabytes;
    }
}

BENCHMARK(launchToReady)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(coldSearchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
// wholeScreen 0: the library's searches alone; 1: the screen's sections built from them.
BENCHMARK(laterLaunchKeystroke)->ArgName("wholeScreen")->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(searchKeystroke)->DenseRange(0, int(typedTexts.size()) - 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(sections)->ArgNames({"kind", "oneSong"})->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(sectionsAtLaterLaunch)->ArgName("kind")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(reopenedLibrary)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
// Last: it adds the files to the library the others read.
BENCHMARK(importIntoLibrary)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Without a size: this program once per size, the other arguments passed on; fails if any run fails.
int runEverySize(int argc, char** argv)
{
    int failures = 0;
    for (const std::size_t size : sizes) {
        std::string sizeArgument = sizeFlag + std::to_string(size);
        std::vector<char*> arguments{argv[0], sizeArgument.data()};
        arguments.insert(arguments.end(), argv + 1, argv + argc);
        arguments.push_back(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            execv("/proc/self/exe", arguments.data());
            _exit(127);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ++failures;
    }
    return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}

} // namespace

int main(int argc, char** argv)
{
    for (int index = 1; index < argc; ++index) {
        if (std::strncmp(argv[index], keystrokeChildFlag, std::strlen(keystrokeChildFlag)) == 0)
            return firstKeystrokeOf(argc, argv, QString::fromLocal8Bit(argv[index] + std::strlen(keystrokeChildFlag)), false);
        if (std::strncmp(argv[index], screenKeystrokeChildFlag, std::strlen(screenKeystrokeChildFlag)) == 0)
            return firstKeystrokeOf(argc, argv, QString::fromLocal8Bit(argv[index] + std::strlen(screenKeystrokeChildFlag)), true);
        if (std::strncmp(argv[index], reopeningChildFlag, std::strlen(reopeningChildFlag)) == 0)
            return reopeningsOf(argc, argv, QString::fromLocal8Bit(argv[index] + std::strlen(reopeningChildFlag)));
    }
    std::vector<char*> arguments;
    for (int index = 0; index < argc; ++index) {
        if (std::strncmp(argv[index], sizeFlag, std::strlen(sizeFlag)) == 0)
            songCount = std::strtoull(argv[index] + std::strlen(sizeFlag), nullptr, 10);
        else
            arguments.push_back(argv[index]);
    }
    if (songCount == 0)
        return runEverySize(argc, argv);
    int remaining = int(arguments.size());
    arguments.push_back(nullptr);
    benchmark::AddCustomContext("songs", std::to_string(songCount));
    return BenchSupport::runBenchmarks(remaining, arguments.data(), {.setUp = [] {
        const auto prepared = BenchSupport::prepareProgramWithLibrary(songCount, migrationCount);
        if (!prepared)
            return false;
        programPath = prepared->program;
        libraryPath = prepared->libraryPath;
        return true;
    }, .tearDown = [] {
        if (sharedLibrary)
            closeLibrary(sharedLibrary);
    }});
}
