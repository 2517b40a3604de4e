/*
 * Measures writes that go through a whole opened library rather than its database alone: songs
 * added in streamed or blocking batches, and user playlists stored again. The benchmarks work on
 * one library of 100,000 songs, built at first use, so those that add songs delete them again with
 * the clock paused. Between batches the main thread runs the Qt event loop by hand, which is how
 * queued signals reach it.
 */
#include "Support/SyntheticLibrary.h"

#include "TolvaCore/Foundation/Archives/ArchivableSong.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/LibraryStateForTests.h"
#include "TolvaCore/Library/Stores/PlaylistMetadataStorage.h"
#include "TolvaCore/Playlists/UserPlaylist.h"

#include "TolvaKernel/KernelStorage.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

namespace {

using namespace Tolva;

constexpr std::size_t librarySize = 100'000;

// A library of 100,000 synthetic songs on a database file, its library folder in the same temporary
// folder, made once for every benchmark of the program.
struct BenchLibrary {
    // The order of the members matters: the library pointer is destroyed before the folder that
    // holds the database file is deleted.
    QTemporaryDir folder;
    std::shared_ptr<Library> library;
    std::vector<QString> ids;

    BenchLibrary()
    {
        const QString music = folder.filePath(QStringLiteral("music"));
        QDir().mkpath(music);
        KernelStorage::setMusicFolderProvider([music]() -> std::optional<QUrl> { return QUrl::fromLocalFile(music); });
        const QString path = folder.filePath(QStringLiteral("Tolva Library.sqlite"));
        const auto records = TestSupport::syntheticSongRecords(librarySize);
        {
            // The inner scope destroys this database object before the library opens the same
            // file.
            LibraryDatabase database(LibraryDatabase::Location::onDisk(path));
            database.writes().saveSongRecords(records);
        }
        for (const SongRecord& record : records)
            ids.push_back(record.id);
        library = Library::makeForTesting({}, LibraryDatabase::Location::onDisk(path));
        // Writes queued by the opening are finished here, so they do not run into the first
        // benchmark's timing.
        library->waitForQueuedWrites();
    }

    static BenchLibrary& shared()
    {
        static BenchLibrary bench;
        return bench;
    }
};

SongList newSongs(std::size_t count, std::size_t round)
{
    SongList songs;
    songs.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        const QString name = QStringLiteral("Imported/%1/track-%2.flac").arg(round).arg(index);
        Song::Parameters parameters;
        parameters.assetUrl = QUrl::fromLocalFile(QStringLiteral("/music/") + name);
        parameters.title = QStringLiteral("Imported track %1").arg(index);
        // The remainders make the songs share artists and albums: index 69 gives artist 69, album
        // 69, track 14; index 700 gives artist 21, album 69, track 1. One album title therefore
        // occurs under several album artists.
        parameters.artistName = QStringLiteral("Streaming Artist %1").arg(index % 97);
        parameters.albumArtistName = parameters.artistName;
        parameters.albumTitle = QStringLiteral("Streamed Album %1").arg(index % 631);
        parameters.albumTrackNumber = static_cast<int>(index % 14) + 1;
        parameters.playbackDuration = 200.0;
        songs.push_back(ArchivableSong::make(parameters, name, false));
    }
    return songs;
}

// Takes the benchmark's songs out again, so every round adds to the same library.
void removeAdded(Library& library, const SongList& songs)
{
    std::vector<QString> added;
    for (const SongPtr& song : songs)
        added.push_back(song->identifier());
    library.database()->writes().deleteSongs(added);
    LibraryTesting::bumpEntityVersion(library);
}

// An import of 10,000 songs streamed in batches of 250, as the update helper hands them over, while
// the main thread delivers the library's announcements to a screen that re-counts the library at each
// one. Measures from the first batch until every batch is written and announced.
void addTenThousandSongsWhileStreaming(benchmark::State& state)
{
    BenchLibrary& bench = BenchLibrary::shared();
    auto& library = *bench.library;
    constexpr std::size_t batchSize = 250;
    constexpr std::size_t songCount = 10'000;
    std::atomic<int> announcements{0};
    QObject receiver;
    // With receiver as the context, a signal emitted on another thread is queued and handled here,
    // in processEvents. receiver is declared after announcements and so is destroyed first, which
    // ends the connection before the captured counter goes away.
    QObject::connect(&library.events(), &LibraryEvents::changed, &receiver, [&] {
        ++announcements;
        benchmark::DoNotOptimize(library.lookups().totalSongCount());
    });
    std::size_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const SongList songs = newSongs(songCount, round++);
        std::atomic<std::size_t> written{0};
        state.ResumeTiming();

        // batchSize must divide songCount: 10,000 / 250 makes 40 full slices. With 300 the last
        // slice would start at 9,900 and end at 10,200, past the list.
        for (std::size_t start = 0; start < songCount; start += batchSize) {
            const SongList batch(songs.begin() + static_cast<std::ptrdiff_t>(start),
                                 songs.begin() + static_cast<std::ptrdiff_t>(start + batchSize));
            library.updates().persistChangesTo(batch, [&](const std::optional<LibraryError>& failure) {
                if (!failure)
                    written += batchSize;
            });
            QCoreApplication::processEvents();
        }
        // The callbacks refer to written, a local of this iteration, so the iteration must not end
        // before all 40 have added their 250. Events are still delivered meanwhile, and the short
        // sleep keeps the wait from occupying a core.
        while (written.load() < songCount) {
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
        library.changes().noteChange(LibraryChangePayload::ChangeKind::fullRefresh);
        QCoreApplication::processEvents();

        state.PauseTiming();
        removeAdded(library, songs);
        state.ResumeTiming();
    }
    // Multiplied by the iterations and divided by the timed seconds: three iterations of 2 s each
    // give 30,000 / 6 = 5,000 songs/s.
    state.counters["songs/s"] = benchmark::Counter(double(songCount), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["announcements"] = double(announcements.load()) / double(state.iterations());
}

// The same 10,000 songs added in blocking batches of 1,000 (the importer's path), each announced.
void addTenThousandSongsInBlockingBatches(benchmark::State& state)
{
    BenchLibrary& bench = BenchLibrary::shared();
    auto& library = *bench.library;
    constexpr std::size_t batchSize = 1'000;
    constexpr std::size_t songCount = 10'000;
    // Starts away from the streaming benchmark's rounds (0, 1, 2), so the two make different file
    // paths.
    std::size_t round = 1'000;
    for (auto _ : state) {
        state.PauseTiming();
        const SongList songs = newSongs(songCount, round++);
        state.ResumeTiming();

        for (std::size_t start = 0; start < songCount; start += batchSize) {
            library.mutations().add(SongList(songs.begin() + static_cast<std::ptrdiff_t>(start),
                                 songs.begin() + static_cast<std::ptrdiff_t>(start + batchSize)));
            QCoreApplication::processEvents();
        }

        state.PauseTiming();
        removeAdded(library, songs);
        state.ResumeTiming();
    }
    state.counters["songs/s"] = benchmark::Counter(double(songCount), benchmark::Counter::kIsIterationInvariantRate);
}

PlaylistList twoHundredPlaylists()
{
    BenchLibrary& bench = BenchLibrary::shared();
    PlaylistList playlists;
    for (std::size_t list = 0; list < 200; ++list) {
        std::vector<QString> ids;
        // Steps of 31 through the ids, from a start 487 further on for each list: list 1 takes
        // positions 487, 518, 549. The largest step offset, 1,999 * 31 = 61,969, is below 100,000,
        // so no list repeats a position, though lists can overlap.
        for (std::size_t index = 0; index < 2'000; ++index)
            ids.push_back(bench.ids[(list * 487 + index * 31) % bench.ids.size()]);
        playlists.push_back(std::make_shared<UserPlaylist>(QStringLiteral("Playlist %1").arg(list),
                                                           bench.library->lookups().songsForIds(ids)));
    }
    return playlists;
}

// One edit of a playlist stores all 200 user playlists of 2,000 songs again: the caller's pass over
// the playlists (arg 0) or the whole save until the write is done (arg 1).
void rewriteTwoHundredPlaylists(benchmark::State& state)
{
    BenchLibrary& bench = BenchLibrary::shared();
    static const PlaylistList playlists = twoHundredPlaylists();
    const bool untilWritten = state.range(0) == 1;
    for (auto _ : state) {
        if (untilWritten) {
            bench.library->storeUserPlaylists(playlists);
            bench.library->waitForQueuedWrites();
        } else {
            // Builds the stored form and leaves it unsaved; DoNotOptimize keeps the compiler from
            // dropping the unused result.
            benchmark::DoNotOptimize(PlaylistMetadataStorage::storedForm(playlists, QDateTime::currentDateTimeUtc()));
        }
    }
    state.counters["playlist songs"] = 200.0 * 2'000.0;
}

// Real time is used because the main thread sleeps or waits for queued writes, and its CPU time
// would leave that out.
BENCHMARK(addTenThousandSongsWhileStreaming)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(addTenThousandSongsInBlockingBatches)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(rewriteTwoHundredPlaylists)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks(argc, argv, {.tearDown = [] {
                                           // Released here because the static itself lives until
                                           // after main returns; its folder is deleted only then.
                                           BenchLibrary::shared().library.reset();
                                       }});
}
