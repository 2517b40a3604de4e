/*
 * Times read queries against one on-disk library of 100,000 synthetic songs. The first benchmark
 * to run builds that library: the file is written with nine migrations, opened, brought through
 * its deferred work and given random user state. Each benchmark then hands a small lambda to a
 * common timing loop, which runs it on the shared database and reports how many results the last
 * run returned. The timed queries only look things up, so the benchmarks can share the file in any
 * order.
 */
#include "Support/SyntheticLibrary.h"

#include "TolvaKernel/KernelStorage.h"
#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {

constexpr std::size_t songCount = 100'000;

// One library file of 100,000 synthetic songs with user state, built once per run and shared by every
// benchmark; the music folder points into the same temporary folder.
class BenchLibrary {
public:
    static BenchLibrary& shared()
    {
        // Built on the first call and kept until the program ends. Google Benchmark may call a
        // benchmark function several times while it settles on an iteration count, and those calls
        // reuse the same library.
        static BenchLibrary library;
        return library;
    }

    Tolva::LibraryDatabase& database() { return *database_; }
    const std::vector<Tolva::SongRecord>& records() const { return records_; }

private:
    BenchLibrary() : records_(TestSupport::syntheticSongRecords(songCount))
    {
        const QString path = folder_.filePath(QStringLiteral("Tolva Library.sqlite"));
        const QString musicFolder = folder_.filePath(QStringLiteral("Music"));
        // The lambda holds its own copy of the path, because the provider stays registered after
        // this constructor's locals are gone.
        Tolva::KernelStorage::setMusicFolderProvider(
            [musicFolder] { return std::optional<QUrl>(QUrl::fromLocalFile(musicFolder)); });
        TestSupport::createLibraryDatabase(path, 9, [&](SQLite::Database& db) {
            TestSupport::insertSongRecords(db, records_);
        });
        database_ = Tolva::LibraryDatabase::open(path);
        // The queries are measured with every index the upgrade left for later.
        while (database_->doNextDeferredWork()) {
        }
        // Comes after the open because it writes through database_.
        addUserState();
    }

    // A tenth of the songs played, a few liked, skipped or hidden.
    void addUserState()
    {
        // The fixed seed gives the same user state on every run. The values are drawn in sequence,
        // so adding, removing or reordering a draw changes all the rows after it.
        std::mt19937 random(3);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        database_->write("bench user state", [&](SQLite::Database& db) {
            // Prepared once and run again for each chosen song.
            SQLite::Statement insert(db, "INSERT INTO user_metadata (song_id, is_favorite, is_hidden, "
                                         "skip_when_shuffling, play_count, skip_count, date_last_played, "
                                         "last_modified) VALUES (?, ?, ?, ?, ?, ?, ?, '2024-01-01 00:00:00.000')");
            for (const Tolva::SongRecord& record : records_) {
                // Keeps about 12 in 100 songs, some 12,000 rows; the others get no user_metadata
                // row.
                if (unit(random) > 0.12)
                    continue;
                // Four in five of the kept songs draw 0 to 49 plays and the rest get 0, so about
                // 9,400 songs end up played.
                const int plays = unit(random) < 0.8 ? int(unit(random) * 50) : 0;
                // A statement that has run must be reset before it can be bound again. The reset
                // keeps the old bindings, so every parameter has to be bound for every row.
                insert.reset();
                insert.bind(1, record.id.toStdString());
                insert.bind(2, unit(random) < 0.3 ? 1 : 0);
                insert.bind(3, unit(random) < 0.1 ? 1 : 0);
                insert.bind(4, unit(random) < 0.05 ? 1 : 0);
                insert.bind(5, plays);
                insert.bind(6, int(unit(random) * 3));
                // Only a played song gets a date. A draw of 0.2 gives month 1 + int(2.4) = 3,
                // padded to "03". The bind without a value sets NULL explicitly; otherwise the
                // date of an earlier row would remain bound.
                if (plays > 0)
                    insert.bind(7, QStringLiteral("2024-%1-10 08:00:00.000")
                                       .arg(1 + int(unit(random) * 12), 2, 10, QLatin1Char('0'))
                                       .toStdString());
                else
                    insert.bind(7);
                insert.exec();
            }
        });
    }

    // The order matters: members are destroyed in reverse, so the database closes before the
    // temporary folder is deleted.
    QTemporaryDir folder_;
    std::vector<Tolva::SongRecord> records_;
    std::unique_ptr<Tolva::LibraryDatabase> database_;
};

// Fetches the shared library before the loop, so building it is not timed. The query returns its
// result count, which is shown as a counter, so a time can be read against the amount of data
// behind it.
template <class Query>
void measure(benchmark::State& state, Query&& query)
{
    Tolva::LibraryDatabase& database = BenchLibrary::shared().database();
    std::size_t results = 0;
    for (auto _ : state) {
        results = query(database);
        benchmark::ClobberMemory();
    }
    state.counters["results"] = double(results);
}

void allAlbumRows(benchmark::State& state)
{
    measure(state, [](Tolva::LibraryDatabase& db) { return db.grouping().allAlbumRows().size(); });
}

void allArtistRows(benchmark::State& state)
{
    measure(state, [](Tolva::LibraryDatabase& db) { return db.grouping().allArtistRows().size(); });
}

void songSortKeys(benchmark::State& state)
{
    measure(state, [](Tolva::LibraryDatabase& db) { return db.browse().songSortKeys().size(); });
}

void titleSearchSubstring(benchmark::State& state)
{
    measure(state, [](Tolva::LibraryDatabase& db) {
        return db.lookups().songsMatchingAlbum(QStringLiteral("love"), Tolva::SongLookupQueries::SearchMatchMode::substring,
                                     std::nullopt, std::nullopt)
            .size();
    });
}

// The same call as titleSearchSubstring, but with prefix matching and another search text, so
// compare the results counters along with the times.
void titleSearchPrefix(benchmark::State& state)
{
    measure(state, [](Tolva::LibraryDatabase& db) {
        return db.lookups().songsMatchingAlbum(QStringLiteral("hoppi"), Tolva::SongLookupQueries::SearchMatchMode::prefix,
                                     std::nullopt, std::nullopt)
            .size();
    });
}

// A song reference that resolves in the strict pass: every input given, as a playlist entry has them.
void findSongsStrict(benchmark::State& state)
{
    // Picks the target before timing starts: the first record from index 50,000 on that has a
    // title, album artist and album title. The lambda dereferences target, so the second half of
    // the records must hold one. The pointer stays valid because the records don't change after
    // construction.
    const auto& records = BenchLibrary::shared().records();
    const Tolva::SongRecord* target = nullptr;
    for (std::size_t index = records.size() / 2; index < records.size() && !target; ++index) {
        const auto& record = records[index];
        if (record.title && record.albumArtistName && record.albumTitle)
            target = &record;
    }
    measure(state, [&](Tolva::LibraryDatabase& db) {
        // Turns found or not found into 1 or 0, so a results counter of 1 confirms that the lookup
        // succeeded.
        return db.lookups().findSongs(target->title, target->albumArtistName, target->albumTitle, target->albumTrackNumber)
                   ? std::size_t(1)
                   : std::size_t(0);
    });
}

// No iteration count is set, so Google Benchmark repeats each query until its timing is steady
// enough by its own minimum time.
BENCHMARK(allAlbumRows)->Unit(benchmark::kMillisecond);
BENCHMARK(allArtistRows)->Unit(benchmark::kMillisecond);
BENCHMARK(songSortKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(titleSearchSubstring)->Unit(benchmark::kMillisecond);
BENCHMARK(titleSearchPrefix)->Unit(benchmark::kMillisecond);
BENCHMARK(findSongsStrict)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // No set-up step is passed, as the library is built on first use.
    return BenchSupport::runBenchmarks(argc, argv);
}
