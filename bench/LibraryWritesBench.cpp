/*
 * Times several ways of getting the same synthetic songs into a library database, with a
 * hand-written INSERT as the yardstick for the library's own writes. The input is built once per
 * process, while each iteration gets a new temporary database, made with the clock paused. The
 * single-pass benchmarks hand over all the records in one call; the batch benchmarks share one
 * timed loop and differ only in the write they pass to it.
 */
#include "Support/SyntheticLibrary.h"

#include "TolvaCore/Library/Entities/DatabaseSong.h"

#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "TolvaKernel/LibraryDatabase/RowCoding.h"

#include <SQLiteCpp/Statement.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr std::size_t songCount = 100'000;

const std::vector<Tolva::SongRecord>& records()
{
    // Built at the first call; later calls return the same vector, so the benchmarks here take
    // their songs from identical records.
    static const std::vector<Tolva::SongRecord> synthetic = TestSupport::syntheticSongRecords(songCount);
    return synthetic;
}

// A new, empty library file for each run of a benchmark, so that every run writes the same rows.
class FreshLibrary {
public:
    FreshLibrary()
        : database_(Tolva::LibraryDatabase::open(folder_.filePath(QStringLiteral("Tolva Library.sqlite"))))
    {
    }
    ~FreshLibrary() { database_->close(); }

    Tolva::LibraryDatabase& database() { return *database_; }

private:
    // Declared before database_ because the constructor takes the file path from it. Destruction
    // runs in reverse, so the database object is gone before the folder and its file are deleted.
    QTemporaryDir folder_;
    std::unique_ptr<Tolva::LibraryDatabase> database_;
};

// The baseline: one prepared INSERT of the 25 columns, bound by position, in one transaction.
void plainInsert(Tolva::LibraryDatabase& database, const std::vector<Tolva::SongRecord>& songs)
{
    using Tolva::RowCoding::bind;
    database.write("plain insert", [&](SQLite::Database& db) {
        SQLite::Statement insert(db, "INSERT INTO songs (id, asset_url, filename, title, artist_name, "
                                     "album_artist_name, album_title, composer, genre, album_track_number, "
                                     "album_track_count, disc_number, disc_count, playback_duration, date_added, "
                                     "date_imported, date_released, year_released, is_part_of_compilation, "
                                     "is_system_library_item, format, file_size, bitrate, sample_rate, "
                                     "normalization_gain_db) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                                     "?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (const Tolva::SongRecord& r : songs) {
            // A statement that has been stepped must be reset before SQLite accepts new bindings.
            // A reset keeps the old values, so all 25 positions are bound again for each row; a
            // skipped one would carry over the value of the song before.
            insert.reset();
            // SQLite numbers parameters from 1, and the binds must follow the column list exactly:
            // id is 1, title 4, playback_duration 14, normalization_gain_db 25. The comma operator
            // runs them left to right, so each i++ is complete before the next.
            int i = 1;
            bind(insert, i++, r.id), bind(insert, i++, r.assetURL), bind(insert, i++, r.filename);
            bind(insert, i++, r.title), bind(insert, i++, r.artistName), bind(insert, i++, r.albumArtistName);
            bind(insert, i++, r.albumTitle), bind(insert, i++, r.composer), bind(insert, i++, r.genre);
            bind(insert, i++, r.albumTrackNumber), bind(insert, i++, r.albumTrackCount);
            bind(insert, i++, r.discNumber), bind(insert, i++, r.discCount), bind(insert, i++, r.playbackDuration);
            bind(insert, i++, r.dateAdded), bind(insert, i++, r.dateImported), bind(insert, i++, r.dateReleased);
            bind(insert, i++, r.yearReleased), bind(insert, i++, r.isPartOfCompilation);
            bind(insert, i++, r.isSystemLibraryItem), bind(insert, i++, r.format), bind(insert, i++, r.fileSize);
            bind(insert, i++, r.bitrate), bind(insert, i++, r.sampleRate), bind(insert, i++, r.normalizationGainDb);
            insert.exec();
        }
    });
}

// Each run writes 100,000 songs into an empty library.
void BM_PlainPreparedInsert(benchmark::State& state)
{
    // Kept outside the loop so that the assignment below closes and deletes the library of the
    // iteration before while the clock is stopped.
    std::unique_ptr<FreshLibrary> library;
    for (auto _ : state) {
        state.PauseTiming();
        library = std::make_unique<FreshLibrary>();
        state.ResumeTiming();
        plainInsert(library->database(), records());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * songCount));
}

void BM_SaveSongRecordsIntoEmptyLibrary(benchmark::State& state)
{
    std::unique_ptr<FreshLibrary> library;
    for (auto _ : state) {
        state.PauseTiming();
        library = std::make_unique<FreshLibrary>();
        state.ResumeTiming();
        library->database().writes().saveSongRecords(records());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * songCount));
}

// The mirror's case: every song is already stored, so each save updates its row in place.
void BM_SaveSongRecordsOverStoredSongs(benchmark::State& state)
{
    std::unique_ptr<FreshLibrary> library;
    for (auto _ : state) {
        state.PauseTiming();
        library = std::make_unique<FreshLibrary>();
        // The untimed save fills the library, so the timed save of the same records meets their
        // stored rows.
        library->database().writes().saveSongRecords(records());
        state.ResumeTiming();
        library->database().writes().saveSongRecords(records());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * songCount));
}

// The import's case: 20,000 new songs written in batches of 2,000, each batch a transaction of its own,
// as songs made from files (entities, not rows) that the library does not hold yet.
constexpr std::size_t importedSongs = 20'000;
// Must divide importedSongs evenly: 20,000 / 2,000 gives 10 batches, with index 1,999 in batch 0
// and 2,000 in batch 1. With 3,000 there would be 6 batches, and index 18,000 would fall past the
// last. importedSongs must also stay within songCount, as records() is read by the same index.
constexpr std::size_t importBatch = 2'000;

const std::vector<Tolva::SongList>& importBatches()
{
    static const std::vector<Tolva::SongList> batches = [] {
        std::vector<Tolva::SongList> made(importedSongs / importBatch);
        for (std::size_t index = 0; index < importedSongs; ++index)
            made[index / importBatch].push_back(
                std::make_shared<Tolva::DatabaseSong>(records()[index], std::nullopt, std::weak_ptr<Tolva::Library>()));
        return made;
    }();
    return batches;
}

template <class Write>
void writeImportBatches(benchmark::State& state, Write write)
{
    std::unique_ptr<FreshLibrary> library;
    // Builds the batches, and through them the records, before the timing loop starts; otherwise
    // the first iteration would pay for them.
    importBatches();
    for (auto _ : state) {
        state.PauseTiming();
        library = std::make_unique<FreshLibrary>();
        state.ResumeTiming();
        for (const Tolva::SongList& batch : importBatches())
            write(library->database().writes(), batch);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * importedSongs));
}

void BM_InsertNewSongsInBatches(benchmark::State& state)
{
    writeImportBatches(state, [](Tolva::SongWrites& writes, const Tolva::SongList& batch) { writes.insertNewSongs(batch); });
}

// The same songs through the general save, which first looks for a stored row to change.
void BM_SaveNewSongsInBatches(benchmark::State& state)
{
    writeImportBatches(state, [](Tolva::SongWrites& writes, const Tolva::SongList& batch) { writes.saveSongs(batch, false); });
}

// The count is fixed because the benchmark library would otherwise choose one from the timed part
// only, without regard to how long the paused set-up takes.
BENCHMARK(BM_InsertNewSongsInBatches)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveNewSongsInBatches)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainPreparedInsert)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveSongRecordsIntoEmptyLibrary)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveSongRecordsOverStoredSongs)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks(argc, argv);
}
