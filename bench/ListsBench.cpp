// The ready-made lists and the listening statistics at 100,000 songs and 50,000 play events: building
// every list after a library change, heavy rotation and most played, and recording one play.
#include "Support/SyntheticLibrary.h"

#include "TolvaCore/History/LibraryStats.h"
#include "TolvaCore/History/ListeningHistory.h"
#include "TolvaCore/History/ListeningStats.h"
#include "TolvaCore/Foundation/LibraryChangePayload.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/LibraryStateForTests.h"
#include "TolvaCore/Library/Tally/LibraryTally.h"
#include "TolvaCore/Lists/LibraryListManager.h"
#include "TolvaCore/Playlists/SmartPlaylist.h"
#include "TolvaModel/Defaults/DefaultsKeys.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimeZone>

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <random>

namespace {

constexpr std::size_t songCount = 100'000;
constexpr std::size_t playCount = 50'000;

struct Fixture {
    QTemporaryDir folder;
    std::vector<Tolva::SongRecord> records;
    std::shared_ptr<Tolva::Library> library;
    std::shared_ptr<Tolva::LibraryListManager> manager;
    std::unique_ptr<Tolva::ListeningHistory> history;
    std::unique_ptr<Tolva::ListeningStats> totals;
    std::unique_ptr<Tolva::LibraryStats> stats;
    std::mt19937 random{7};
};

Fixture* fixture = nullptr;

// 50,000 plays over the last 60 days, a long tail over the songs of the library.
void addPlays(Fixture& f)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::geometric_distribution<std::size_t> song(0.0005);
    std::uniform_int_distribution<qint64> age(0, 60 * 86400);
    for (std::size_t i = 0; i < playCount; ++i) {
        const Tolva::SongRecord& record = f.records[song(f.random) % f.records.size()];
        const QDateTime when = now.addSecs(-age(f.random));
        f.history->record({record.id, when, 180, true});
        f.totals->recordListening(record.id, when, 180);
        if (i % 5000 == 0)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
}

bool setUp()
{
    static Fixture f;
    fixture = &f;
    f.records = TestSupport::syntheticSongRecords(songCount);
    const QString path = f.folder.filePath(QStringLiteral("Tolva Library.sqlite"));
    TestSupport::createLibraryDatabase(path, 9, [&](SQLite::Database& db) {
        TestSupport::insertSongRecords(db, f.records);
        TestSupport::insertUserMetadataRecords(db, TestSupport::syntheticUserMetadata(f.records));
        db.exec("INSERT OR REPLACE INTO schema_meta (key, value) VALUES ('archive_imported_v1', 'bench')");
    });
    for (const auto* key : {&Tolva::DefaultsKey::utilityListRecentPlayed(), &Tolva::DefaultsKey::utilityListRecentAdded(),
                            &Tolva::DefaultsKey::utilityListMostSkipped(), &Tolva::DefaultsKey::utilityListInTolvaFolder(),
                            &Tolva::DefaultsKey::utilityListInAMAL(), &Tolva::DefaultsKey::utilityListMissingMetadata(),
                            &Tolva::DefaultsKey::utilityListMissingAlbumArtist(), &Tolva::DefaultsKey::utilityListMissingAlbum(),
                            &Tolva::DefaultsKey::utilityListDuplicates(), &Tolva::DefaultsKey::utilityListCompilation(),
                            &Tolva::DefaultsKey::utilityListLossless(), &Tolva::DefaultsKey::utilityListNotLossless()})
        VeskKitCore::Defaults::setBool(true, *key);
    f.library = Tolva::Library::create(
        Tolva::LibraryConfiguration{Tolva::LibraryDatabase::Location::onDisk(path), false, false});
    f.library->waitForQueuedWrites();
    f.manager = std::make_shared<Tolva::LibraryListManager>(f.library);
    f.history = std::make_unique<Tolva::ListeningHistory>(QStringLiteral("Bench History"));
    f.totals = std::make_unique<Tolva::ListeningStats>(QTimeZone::systemTimeZone(), QStringLiteral("Bench Stats"));
    f.stats = std::make_unique<Tolva::LibraryStats>(*f.history, *f.totals, [] { return fixture->library; }, false);
    // The plays are set up without their database mirror; recording one with it is measured below.
    addPlays(f);
    return true;
}

void tearDown()
{
    fixture->library->search().waitForPreparation();
    fixture->library->waitForQueuedWrites();
    QCoreApplication::processEvents();
    fixture->stats.reset();
    fixture->manager.reset();
    fixture->library.reset();
}

// The change a benchmark announces: 20 songs retagged (as an edit of an album's tags announces), or a
// full refresh (as the end of an import or a convergence announces).
std::optional<Tolva::LibraryChangePayload> changeOf(std::int64_t kind)
{
    if (kind == 1)
        return Tolva::LibraryChangePayload::fullRefresh();
    QSet<QString> ids;
    for (std::size_t i = 0; i < 20; ++i)
        ids.insert(fixture->records[(i * 4099) % fixture->records.size()].id);
    return Tolva::LibraryChangePayload(Tolva::LibraryChangePayload::ChangeKind::metadataUpdated, ids);
}

// After a library change (argument: 0 some songs changed, 1 a full refresh): new list objects, every
// list's query run again and its songs read, Liked Songs and the album lists too. The lists were built
// once before, as they are in the program.
void BM_BuildEveryList(benchmark::State& state)
{
    std::size_t songs = 0;
    fixture->manager->buildLists();
    fixture->manager->refreshSmartPlaylistSongsNow();
    fixture->manager->updateDynamicListsNow();
    const auto change = changeOf(state.range(0));
    for (auto _ : state) {
        LibraryTesting::bumpEntityVersion(*fixture->library);
        fixture->manager->noteLibraryChange(change);
        fixture->manager->buildLists();
        fixture->manager->refreshSmartPlaylistSongsNow();
        fixture->manager->updateDynamicListsNow();
        songs = 0;
        for (const auto& list : fixture->manager->playlists().utility)
            songs += list->songs().size();
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetLabel(state.range(0) == 1 ? "full refresh" : "20 songs changed");
    state.counters["lists"] = static_cast<double>(fixture->manager->playlists().utility.size() + 1);
    state.counters["songs_in_lists"] = static_cast<double>(songs);
}
BENCHMARK(BM_BuildEveryList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// One list's query at a time, to see where building every list goes (index 0 is Liked Songs).
void BM_OneList(benchmark::State& state)
{
    fixture->manager->buildLists();
    const auto groups = fixture->manager->playlists();
    Tolva::PlaylistList all = groups.smart;
    all.insert(all.end(), groups.utility.begin(), groups.utility.end());
    const auto list = std::dynamic_pointer_cast<Tolva::SmartPlaylist>(all.at(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) {
        LibraryTesting::bumpEntityVersion(*fixture->library);
        list->refreshNow();
    }
    state.SetLabel(list->name().value_or(QString()).toStdString());
    state.counters["songs"] = static_cast<double>(list->cachedSongs().size());
}
BENCHMARK(BM_OneList)->DenseRange(0, 14)->Unit(benchmark::kMillisecond)->Iterations(2);

// Liked Songs and the three album lists, as a play or a like (a change of user data) runs them.
void BM_DynamicLists(benchmark::State& state)
{
    fixture->manager->updateDynamicListsNow();
    for (auto _ : state) {
        LibraryTesting::bumpEntityVersion(*fixture->library);
        fixture->manager->noteUserDataChange();
        fixture->manager->updateDynamicListsNow();
    }
}
BENCHMARK(BM_DynamicLists)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every song read for the tally behind the album lists and the most played albums and artists, as a
// full refresh reads it.
void BM_LibraryTally(benchmark::State& state)
{
    const auto database = fixture->library->database();
    for (auto _ : state)
        benchmark::DoNotOptimize(Tolva::LibraryTally::read(*database).mostPlayedAlbumKeys(15).size());
}
BENCHMARK(BM_LibraryTally)->Unit(benchmark::kMillisecond);

void BM_MostPlayedPart(benchmark::State& state)
{
    fixture->stats->mostPlayedAlbums(15); // the songs read once; each clearing reads the plays again
    for (auto _ : state) {
        fixture->stats->invalidateCaches();
        switch (state.range(0)) {
        case 0: benchmark::DoNotOptimize(fixture->stats->mostPlayedSongs(25).size()); break;
        case 1: benchmark::DoNotOptimize(fixture->stats->mostPlayedAlbums(15).size()); break;
        case 2: benchmark::DoNotOptimize(fixture->stats->mostPlayedArtists(15).size()); break;
        default: benchmark::DoNotOptimize(fixture->stats->topListenedSongs(25).size()); break;
        }
    }
}
BENCHMARK(BM_MostPlayedPart)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// What the diagnostics view asks after a play cleared the caches: 15 songs and 10 albums.
void BM_HeavyRotation(benchmark::State& state)
{
    for (auto _ : state) {
        fixture->stats->invalidateCaches();
        benchmark::DoNotOptimize(fixture->stats->heavyRotationSongs(15).size());
        benchmark::DoNotOptimize(fixture->stats->heavyRotationAlbums(10).size());
    }
    QCoreApplication::processEvents();
}
BENCHMARK(BM_HeavyRotation)->Unit(benchmark::kMillisecond);

// Most played songs, albums and artists, and the 25 songs listened to longest (sorting every song),
// after a play cleared the caches.
void BM_MostPlayed(benchmark::State& state)
{
    fixture->stats->mostPlayedAlbums(15);
    for (auto _ : state) {
        fixture->stats->invalidateCaches();
        benchmark::DoNotOptimize(fixture->stats->mostPlayedSongs(25).size());
        benchmark::DoNotOptimize(fixture->stats->mostPlayedAlbums(15).size());
        benchmark::DoNotOptimize(fixture->stats->mostPlayedArtists(15).size());
        benchmark::DoNotOptimize(fixture->stats->topListenedSongs(25).size());
    }
    QCoreApplication::processEvents();
}
BENCHMARK(BM_MostPlayed)->Unit(benchmark::kMillisecond);

// One play as the caller pays for it: the history and the totals take the event.
void BM_RecordPlay(benchmark::State& state)
{
    std::size_t i = 0;
    for (auto _ : state) {
        const Tolva::SongRecord& record = fixture->records[(i++ * 7919) % fixture->records.size()];
        const QDateTime now = QDateTime::currentDateTimeUtc();
        fixture->history->record({record.id, now, 200, true});
        fixture->totals->recordListening(record.id, now, 200);
        if (i % 1000 == 0) {
            state.PauseTiming();
            QCoreApplication::processEvents();
            fixture->library->waitForQueuedWrites();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_RecordPlay)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks(argc, argv, {.setUp = setUp, .tearDown = tearDown});
}
