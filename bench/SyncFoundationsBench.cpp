// Library synchronisation at scale: a one-way run's manifests and diff, and its whole plan, at 100,000 local songs, merging
// 5,000 updates through the song index, a flag pass over 50,000 stamped flags (its payload size
// reported), one slice of the restore applier's pass, and saving 100 sync profiles.
#include "TolvaCore/Foundation/Archives/ArchivableSong.h"
#include "TolvaCore/Library/Export/LocalLibraryManifest.h"
#include "TolvaCore/Library/Export/PortableLibrary.h"
#include "TolvaCore/Sync/FlagSyncMerge.h"
#include "TolvaCore/Sync/LocalSongIndex.h"
#include "TolvaCore/Sync/ReceivedLibrary.h"
#include "TolvaCore/Sync/RestoreStateApplier.h"
#include "TolvaCore/Sync/SongStateMerge.h"
#include "TolvaCore/Sync/SyncProfileStorage.h"
#include "TolvaCore/Sync/SyncRunPlan.h"

#include "TolvaKernel/Sync/CompressedData.h"
#include "TolvaKernel/Sync/ManifestDiffer.h"
#include "TolvaModel/Entities/Song.h"

#include <QTemporaryDir>

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace Tolva;
using namespace Tolva::Sync;

namespace {

constexpr int localSongs = 100'000;

// Everything follows from the number, so two devices' copies of a song agree in tags and relative
// path and differ only in the URL's prefix. Twelve songs make an album and 120 an artist: number
// 125 is track 6 of "Album 10" by "Artist 1", lasts 208 seconds and has the relative path
// 10/125.flac.
SongPtr songNumber(int number, const char* prefix)
{
    Song::Parameters parameters;
    const QString file = QStringLiteral("%1/%2.flac").arg(number / 12).arg(number);
    parameters.assetUrl = QUrl::fromLocalFile(QLatin1String(prefix) + file);
    parameters.title = QStringLiteral("Song %1").arg(number);
    parameters.artistName = QStringLiteral("Artist %1").arg(number / 120);
    parameters.albumTitle = QStringLiteral("Album %1").arg(number / 12);
    parameters.albumTrackNumber = number % 12 + 1;
    parameters.playbackDuration = 180 + number % 97;
    return ArchivableSong::makeDetached(parameters, file, false);
}

// Covers `first` up to but not including `first + count`. Each call makes new song objects, so
// changing a song from one call leaves its counterpart from another untouched.
SongList songsFrom(int first, int count, const char* prefix)
{
    SongList songs;
    songs.reserve(std::size_t(count));
    for (int number = first; number < first + count; ++number)
        songs.push_back(songNumber(number, prefix));
    return songs;
}

// The local library, and another device's holding 95,000 of the same songs and 5,000 of its own.
const SongList& local()
{
    // Made on the first call and kept until the program ends. The benchmarks share these song
    // objects, so whoever changes one has to put it back.
    static const SongList songs = songsFrom(0, localSongs, "/music/");
    return songs;
}

std::shared_ptr<const PortableLibrary> remote()
{
    // Numbers 5,000 to 104,999: those up to 99,999 also exist locally, which gives the 95,000
    // shared songs, and the last 5,000 exist only here. Local songs 0 to 4,999 are in turn unknown
    // to this device.
    static const auto library = std::make_shared<const PortableLibrary>(
        std::vector<ArtistList>{{}}, std::vector<AlbumList>{{}},
        std::vector<SongList>{songsFrom(5'000, localSongs, "/elsewhere/")}, PlaylistList());
    return library;
}

void BM_OneWayManifestsAndDiff(benchmark::State& state)
{
    // Fetched before the loop, so making the other device's songs is not part of the time.
    const auto other = remote();
    qint64 toFetch = 0;
    for (auto _ : state) {
        const LibraryManifest mine = LocalLibraryManifest::make(local(), 8'000, 800, true, QStringLiteral("LOCAL"));
        const LibraryManifest theirs = ReceivedLibrary::manifest(*other, QStringLiteral("PEER"));
        const ManifestDiffer::DiffResult diff = ManifestDiffer::diff(mine, theirs);
        // The inputs stay the same, so each iteration overwrites this with the same count, and the
        // last one is reported.
        toFetch = diff.songsToAdd.size();
        benchmark::DoNotOptimize(diff);
    }
    state.counters["songsToAdd"] = double(toFetch);
}
BENCHMARK(BM_OneWayManifestsAndDiff)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole plan of a one-way mirror run: both manifests, the diff, the song index, the files to fetch,
// the merges and the safeguarded deletions.
void BM_OneWayRunPlan(benchmark::State& state)
{
    // Snapshot and request are set up once and reused, so an iteration pays for planning and not
    // for gathering its input.
    const LocalSnapshot snapshot{local(), 8'000, 800, QStringLiteral("LOCAL"), {}, false};
    const SyncRequest request{SyncRequest::Kind::oneWay, false, std::nullopt, {}};
    std::size_t toFetch = 0;
    for (auto _ : state) {
        // The callback returns a constant 0, so it brings no variation between iterations.
        const SyncPlan plan = planRun(request, snapshot, remote(), std::nullopt, {QStringLiteral("PEER"), QStringLiteral("Peer"), true},
                                      QDateTime::currentDateTimeUtc(), [] { return 0.0; });
        toFetch = std::size_t(plan.fetch.size());
        benchmark::DoNotOptimize(plan);
    }
    state.counters["toFetch"] = double(toFetch);
}
BENCHMARK(BM_OneWayRunPlan)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Merge5000UpdatesThroughTheIndex(benchmark::State& state)
{
    const SongList received = songsFrom(0, 5'000, "/elsewhere/");
    // The received copies get 100 plays while the local songs are reset to 0 after each iteration,
    // which gives the merge a difference to carry over for each of the 5,000 songs.
    for (const SongPtr& song : received)
        song->setPlayCount(100);
    QSet<QString> identifiers;
    for (const SongPtr& song : received)
        identifiers.insert(song->identifier());
    const PortableLibrary library({{}}, {{}}, {received}, {});
    for (auto _ : state) {
        // Built inside the timed part on purpose of the measurement: the figure covers indexing
        // all 100,000 local songs as well as merging 5,000.
        const LocalSongIndex index(local());
        const SongStateMerge::Merged merged = SongStateMerge::mergeMatched(library, identifiers, index);
        benchmark::DoNotOptimize(merged);
        state.PauseTiming();
        // Puts the shared local songs back with the clock stopped. Otherwise a later iteration
        // would start from counts already merged, and later benchmarks would see them too.
        for (int number = 0; number < 5'000; ++number)
            local()[std::size_t(number)]->setPlayCount(0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Merge5000UpdatesThroughTheIndex)->Unit(benchmark::kMillisecond)->Iterations(3);

// Identities depend only on the number, so the lists of two devices match row for row. The
// favorite stamp moves on by a second per row, so row 90 lies 90 seconds after the base time; the
// two other flags get only that base time. The fixed base keeps the data the same from run to run.
std::vector<FlagSyncRow> stampedRows(int count, const QString& device)
{
    std::vector<FlagSyncRow> rows;
    rows.reserve(std::size_t(count));
    const QDateTime at(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
    for (int number = 0; number < count; ++number) {
        FlagSyncRow row{QString::number(number),
                        SongFuzzyIdentity(QStringLiteral("Song %1").arg(number), QStringLiteral("Artist %1").arg(number / 120),
                                          QStringLiteral("Album %1").arg(number / 12), 200, number % 12 + 1),
                        {}, {}, {}};
        row.favorite = {true, device, at.addSecs(number)};
        row.hidden.modifiedAt = at;
        row.skipWhenShuffling.modifiedAt = at;
        rows.push_back(std::move(row));
    }
    return rows;
}

void BM_FlagPass50000(benchmark::State& state)
{
    const std::vector<FlagSyncRow> rows = stampedRows(50'000, QStringLiteral("LOCAL"));
    // Another device's payload over the same songs, each flag cleared later there.
    std::vector<FlagSyncPayload> others{{2, QStringLiteral("OTHER"), FlagSyncMerge::localEntries(stampedRows(50'000, QStringLiteral("OTHER")), QStringLiteral("OTHER"))}};
    // Moves the other device's stamps an hour past the local ones: for row 90, 3,690 seconds after
    // the base time against 90. The cleared value is thus the newer one for the same song.
    for (FlagSyncPayload::Entry& entry : others[0].entries) {
        entry.value = false;
        entry.at = entry.at.addSecs(3600);
    }
    qsizetype payloadBytes = 0;
    std::size_t changes = 0;
    // One pass covers both directions: merging the other device's entries and comparing them with
    // the local rows, then building and compressing the local payload to send.
    for (auto _ : state) {
        changes = FlagSyncMerge::changes(FlagSyncMerge::mergeRemote(others), rows).size();
        const FlagSyncPayload mine{2, QStringLiteral("LOCAL"), FlagSyncMerge::localEntries(rows, QStringLiteral("LOCAL"))};
        // A failed compression would show as a payload of 0 bytes instead of stopping the
        // benchmark.
        payloadBytes = CompressedData::zlibCompress(mine.toJson()).value_or(QByteArray()).size();
    }
    state.counters["payloadBytes"] = double(payloadBytes);
    state.counters["changes"] = double(changes);
}
BENCHMARK(BM_FlagPass50000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Save100Profiles(benchmark::State& state)
{
    // Declared before the storage, so the directory is removed only after the storage variable is
    // gone.
    QTemporaryDir folder;
    const auto storage = SyncProfileStorage::open(folder.filePath(QStringLiteral("Tolva Sync Profiles")));
    // Each profile has its own peer name, so 100 separate ones exist before the timing starts; the
    // loop then edits the one for PEER-7.
    for (int number = 0; number < 100; ++number)
        storage->update(SyncProfile::create(QUuid::createUuid(), QStringLiteral("PEER-%1").arg(number), QStringLiteral("Device"),
                                            SyncMode::mirror, SyncSourceScope::library(), QStringLiteral("PEER-%1").arg(number),
                                            true, QDateTime::currentDateTimeUtc()));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto profile = *storage->profileFor(QStringLiteral("PEER-7"));
        // The growing number makes the profile differ in every iteration, so an update never
        // repeats the values already stored.
        profile.lastSyncSongCount = ++round;
        state.ResumeTiming();
        storage->update(profile);
        storage->saveNow();
    }
}
BENCHMARK(BM_Save100Profiles)->Unit(benchmark::kMillisecond)->Iterations(20);

// The library as a restore sees it: every song present, none hidden.
class BenchTarget final : public RestoreTarget {
public:
    SongList visibleSongs() override { return local(); }
    // This and the following methods do nothing or return nothing, so the time measured belongs to
    // the applier and not to its target.
    void storePlayHistory(const SongPtr&) override {}
    PlaylistList userPlaylists() override { return {}; }
    void createPlaylist(const QString&, const SongList&) override {}
    void appendToPlaylist(const QString&, const SongList&) override {}
    LibraryEvents* libraryEvents() override { return nullptr; }
};

// One turn of the main queue: the first slice of a pass over 100,000 songs with 5,000 restored songs
// waiting, those at the end of the library, so the slice finds nothing and only walks.
void BM_RestoreApplierSlice(benchmark::State& state)
{
    // Songs 95,000 to 99,999, the last ones a walk from the front of the library reaches.
    const SongList pending = songsFrom(localSongs - 5'000, 5'000, "/elsewhere/");
    const auto target = std::make_shared<BenchTarget>();
    benchmark::DoNotOptimize(local().size()); // made before the timing
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration needs a new applier, because one that has been started no longer stands
        // at its first slice. It is made with the clock stopped, so only start and the count are
        // timed.
        const auto applier = RestoreStateApplier::make(pending, {}, {{}, false, true, false}, target);
        state.ResumeTiming();
        applier->start();
        benchmark::DoNotOptimize(applier->pendingCount());
    }
    // Reported beside the time so that the cost per song can be worked out, even after the slice
    // size changes.
    state.counters["songsPerSlice"] = double(RestoreStateApplier::sliceSize);
}
BENCHMARK(BM_RestoreApplierSlice)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    // No setUp is passed: the shared libraries are made by local() and remote() when first asked
    // for, so a filtered run makes only what its benchmarks use.
    return BenchSupport::runBenchmarks(argc, argv);
}
