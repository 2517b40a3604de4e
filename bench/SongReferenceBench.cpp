// Song references at 50,000 songs: building the genre, composer and year groupings with their
// references, and resolving a 5,000-song playlist.
#include "Support/SyntheticLibrary.h"

#include "TolvaCore/Library/HeldLibraryAccess.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/LibraryStateForTests.h"
#include "TolvaCore/Playlists/ArchivablePlaylist.h"
#include "TolvaCore/Playlists/GroupedPlaylist.h"
#include "TolvaCore/References/SongRefManager.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QHash>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

constexpr std::size_t songCount = 50'000;
constexpr std::size_t playlistSize = 5'000;
constexpr std::size_t migrationCount = 9;

std::shared_ptr<Tolva::Library> library;

void openLibrary(const QString& path)
{
    TestSupport::createLibraryDatabase(path, migrationCount, [](SQLite::Database& db) {
        TestSupport::insertSongRecords(db, TestSupport::syntheticSongRecords(songCount));
        db.exec("INSERT OR REPLACE INTO schema_meta (key, value) VALUES ('archive_imported_v1', 'bench')");
    });
    // As at launch: archived songs reach the library through it; playlists are handed its answers.
    const auto holder = std::make_shared<Tolva::LibraryHolder>();
    Tolva::LibraryAccess::install(std::make_shared<Tolva::HeldLibraryAccess>(holder));
    library = Tolva::Library::create(
        Tolva::LibraryConfiguration{Tolva::LibraryDatabase::Location::onDisk(path), false, false}, {}, holder);
    library->waitForQueuedWrites();
}

// Every iteration starts from a library whose caches and reference map are cold.
void forgetEverything()
{
    LibraryTesting::bumpEntityVersion(*library);
    library->songRefs()->resetForTesting();
}

// The library's own build of the three grouped lists (each group a grouped playlist of references):
// the first after launch (cold: no song object alive, empty reference map), and a rebuild after a
// change of the library (the previous lists' songs are still alive).
void BM_BuildGroupingsWithReferences(benchmark::State& state)
{
    const bool cold = state.range(0) == 1;
    std::size_t groups = library->caches().cachedGenres().size();
    for (auto _ : state) {
        state.PauseTiming();
        if (cold)
            forgetEverything();
        else
            LibraryTesting::bumpEntityVersion(*library);
        state.ResumeTiming();
        groups = library->caches().cachedGenres().size() + library->caches().cachedComposers().size() + library->caches().cachedYears().size();
        benchmark::DoNotOptimize(groups);
    }
    state.counters["groups"] = static_cast<double>(groups);
    state.counters["registered_keys"] = static_cast<double>(library->songRefs()->registeredKeyCount());
}
BENCHMARK(BM_BuildGroupingsWithReferences)->ArgName("cold")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);

// For comparison: the one read of every song that each of the three builds makes.
void BM_ReadAllSongs(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        LibraryTesting::bumpEntityVersion(*library);
        state.ResumeTiming();
        benchmark::DoNotOptimize(library->entities().allSongs(true).size());
    }
}
BENCHMARK(BM_ReadAllSongs)->Unit(benchmark::kMillisecond)->Iterations(5);

// The references' share of it: one grouped playlist per genre, composer and year of every song.
void BM_GroupedPlaylistsFromGroups(benchmark::State& state)
{
    const Tolva::SongList songs = library->lookups().cachedDatabaseSongs(true);
    std::vector<std::pair<QString, QHash<QString, Tolva::SongList>>> kinds{{"genre", {}}, {"composer", {}}, {"year", {}}};
    for (const auto& song : songs) {
        if (const auto genre = song->genre())
            kinds[0].second[genre->trimmed()].push_back(song);
        if (const auto composer = song->composer())
            kinds[1].second[composer->trimmed()].push_back(song);
        if (const auto year = song->yearReleased(); year && *year > 0)
            kinds[2].second[QString::number(*year)].push_back(song);
    }
    std::size_t references = 0;
    for (auto _ : state) {
        state.PauseTiming();
        library->songRefs()->resetForTesting();
        state.ResumeTiming();
        std::vector<Tolva::GroupedPlaylistPtr> playlists;
        for (const auto& [kind, groups] : kinds) {
            for (auto group = groups.cbegin(); group != groups.cend(); ++group)
                playlists.push_back(std::make_shared<Tolva::GroupedPlaylist>(
                    group.key(), group.value(), Tolva::GroupedPlaylist::keyPrefixFor(kind, group.key()),
                    library->access()));
        }
        references = 0;
        for (const auto& playlist : playlists)
            references += playlist->songRefs().size();
        benchmark::DoNotOptimize(references);
        state.PauseTiming();
        playlists.clear();
        state.ResumeTiming();
    }
    state.counters["references"] = static_cast<double>(references);
}
BENCHMARK(BM_GroupedPlaylistsFromGroups)->Unit(benchmark::kMillisecond)->Iterations(10);

Tolva::SongList playlistSongs()
{
    Tolva::SongList songs = library->lookups().cachedDatabaseSongs(true);
    songs.resize(std::min(songs.size(), playlistSize));
    return songs;
}

// After the library changed: the playlist's cache is stale, the reference map is filled (as after
// the rebuild that follows every update).
void BM_ResolvePlaylist(benchmark::State& state)
{
    const auto playlist = std::make_shared<Tolva::ArchivablePlaylist>(QStringLiteral("Mix"), playlistSongs(), library->access());
    std::size_t resolved = 0;
    for (auto _ : state) {
        state.PauseTiming();
        LibraryTesting::bumpEntityVersion(*library);
        state.ResumeTiming();
        resolved = playlist->resolvedSongs().size();
        benchmark::DoNotOptimize(resolved);
    }
    state.counters["songs"] = static_cast<double>(resolved);
}
BENCHMARK(BM_ResolvePlaylist)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same with an empty reference map: every reference goes to the library's indexed lookup.
void BM_ResolvePlaylistColdMap(benchmark::State& state)
{
    const auto playlist = std::make_shared<Tolva::ArchivablePlaylist>(QStringLiteral("Mix"), playlistSongs(), library->access());
    std::size_t resolved = 0;
    for (auto _ : state) {
        state.PauseTiming();
        forgetEverything();
        state.ResumeTiming();
        resolved = playlist->resolvedSongs().size();
        benchmark::DoNotOptimize(resolved);
    }
    state.counters["songs"] = static_cast<double>(resolved);
}
BENCHMARK(BM_ResolvePlaylistColdMap)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    const QTemporaryDir folder;
    return BenchSupport::runBenchmarks(argc, argv,
                                       {.setUp =
                                            [&] {
                                                openLibrary(folder.path() + QStringLiteral("/Tolva Library.sqlite"));
                                                return true;
                                            },
                                        .tearDown =
                                            [] {
                                                library->waitForQueuedWrites();
                                                library.reset();
                                            }});
}
