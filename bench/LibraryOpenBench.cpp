// Opening the library to ready on 100,000 songs, and reading every song once, with the peak memory of
// the process (getrusage max RSS) as a counter.
#include "TolvaCore/Library/Library.h"

#include "BenchMain.h"
#include "LibraryOpening.h"
#include "ProgramLaunch.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdlib>

namespace {

constexpr std::size_t songCount = 100'000;
constexpr std::size_t migrationCount = 9;

QString libraryPath;

double peakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::shared_ptr<Tolva::Library> openLibrary()
{
    return BenchSupport::openLibrary(libraryPath);
}

void closeLibrary(std::shared_ptr<Tolva::Library>& library)
{
    BenchSupport::closeLibrary(library);
}

// Ready: the database is open, the start-up load has run, and the first screen's counts, albums and
// artists are in the read caches.
void BM_OpenLibraryToReady(benchmark::State& state)
{
    for (auto _ : state) {
        auto library = openLibrary();
        benchmark::DoNotOptimize(library->lookups().visibleSongCount());
        benchmark::DoNotOptimize(library->caches().cachedDatabaseAlbums().size());
        benchmark::DoNotOptimize(library->caches().cachedDatabaseArtists().size());
        state.PauseTiming();
        closeLibrary(library);
        state.ResumeTiming();
    }
    state.counters["peak_rss_MB"] = peakResidentMegabytes();
}
BENCHMARK(BM_OpenLibraryToReady)->Unit(benchmark::kMillisecond)->Iterations(5);

// The part of opening that is the database's own: connections, migration check, derived columns.
void BM_OpenDatabaseOnly(benchmark::State& state)
{
    for (auto _ : state) {
        Tolva::LibraryDatabase database(Tolva::LibraryDatabase::Location::onDisk(libraryPath));
        benchmark::DoNotOptimize(&database);
    }
}
BENCHMARK(BM_OpenDatabaseOnly)->Unit(benchmark::kMillisecond)->Iterations(5);

// Every song materialised once, as the song-based caches and the linear lookups do.
void BM_MaterialiseAllSongs(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto library = openLibrary();
        state.ResumeTiming();
        const Tolva::SongList songs = library->lookups().cachedDatabaseSongs(true);
        benchmark::DoNotOptimize(songs.size());
        state.counters["songs"] = static_cast<double>(songs.size());
        state.PauseTiming();
        closeLibrary(library);
        state.ResumeTiming();
    }
    state.counters["peak_rss_MB"] = peakResidentMegabytes();
}
BENCHMARK(BM_MaterialiseAllSongs)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    const QTemporaryDir folder;
    return BenchSupport::runBenchmarks(argc, argv, {.setUp = [&] {
                                           libraryPath = folder.path() + QStringLiteral("/Tolva Library.sqlite");
                                           if (!BenchSupport::writeSyntheticLibrary(libraryPath, songCount, migrationCount, false))
                                               return false;
                                           // The first open of a file brings its derived columns up to
                                           // date; later launches do not.
                                           Tolva::LibraryDatabase first(
                                               Tolva::LibraryDatabase::Location::onDisk(libraryPath));
                                           return true;
                                       }});
}
