#include "Support/SyntheticLibrary.h"

#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Opening a library file left by an older build: every pending migration runs, including the
// backfills that compute the search and sort columns of every song. Arguments: song count, the number
// of migrations the file already has (1: the oldest schema), and 1 when this build opened it before (the
// usual launch) or 0 when it meets it first (an upgrade, as the scale benchmarks' library with 9). With
// QT_LOGGING_RULES="tolva.database.info=true" each migration's time is logged.
// The file of an older build with `songCount` songs and the first `migrationCount` migrations, in
// `folder` or, when TOLVA_OPEN_BENCH_FILES names a folder, kept there between runs (the
// 1,000,000-song one takes minutes to write); a file this build opened before is always made afresh.
QString olderFile(const QTemporaryDir& folder, std::size_t songCount, std::size_t migrationCount, bool openedBefore)
{
    const QString kept = openedBefore ? QString() : qEnvironmentVariable("TOLVA_OPEN_BENCH_FILES");
    const QString pristine = kept.isEmpty()
                                 ? folder.filePath(QStringLiteral("pristine.sqlite"))
                                 : QDir(kept).filePath(QStringLiteral("songs%1-migrations%2.sqlite")
                                                           .arg(songCount)
                                                           .arg(migrationCount));
    if (kept.isEmpty() || !QFileInfo::exists(pristine)) {
        QDir().mkpath(QFileInfo(pristine).absolutePath());
        const auto records = TestSupport::syntheticSongRecords(songCount);
        TestSupport::createLibraryDatabase(pristine, migrationCount,
                                           [&](SQLite::Database& db) { TestSupport::insertSongRecords(db, records); });
    }
    return pristine;
}

// A fresh copy of `pristine` at `working`, without the log of an earlier copy.
void copyAfresh(const QString& pristine, const QString& working)
{
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(working + suffix);
    QFile::copy(pristine, working);
}

void openLibraryFile(benchmark::State& state)
{
    const auto songCount = static_cast<std::size_t>(state.range(0));
    const bool openedBefore = state.range(2) != 0;
    QTemporaryDir folder;
    const QString working = folder.filePath(QStringLiteral("Tolva Library.sqlite"));
    const QString pristine = olderFile(folder, songCount, static_cast<std::size_t>(state.range(1)), openedBefore);
    // A current file has been opened by this build before, which recorded its sort prefixes, and has
    // done what its upgrade left for after the open.
    if (openedBefore) {
        auto database = Tolva::LibraryDatabase::open(pristine);
        while (database->doNextDeferredWork()) {
        }
        database->checkpoint();
    }

    for (auto _ : state) {
        state.PauseTiming();
        copyAfresh(pristine, working);
        state.ResumeTiming();

        auto database = Tolva::LibraryDatabase::open(working);

        state.PauseTiming();
        database.reset();
        state.ResumeTiming();
    }
    state.counters["songs"] = double(songCount);
}

// Runs `body` in each iteration over a fresh copy of the older file of the arguments (song count and
// migrations), opened and closed out of the timing.
template <class Body>
void overUpgradedCopies(benchmark::State& state, const Body& body)
{
    QTemporaryDir folder;
    const QString working = folder.filePath(QStringLiteral("Tolva Library.sqlite"));
    const QString pristine =
        olderFile(folder, static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)), false);
    for (auto _ : state) {
        state.PauseTiming();
        copyAfresh(pristine, working);
        auto database = Tolva::LibraryDatabase::open(working);
        state.ResumeTiming();

        body(*database);

        state.PauseTiming();
        database.reset();
        state.ResumeTiming();
    }
}

// The work an upgrade leaves for after the open (counting the songs, moving their gains, storing their
// order keys, building indexes), step by step as the library's database queue runs it: the whole of it,
// and its longest step, which a write of the user's waits for at most. Arguments as above.
void deferredWorkAfterOpen(benchmark::State& state)
{
    double longestStep = 0;
    int steps = 0;
    overUpgradedCopies(state, [&](Tolva::LibraryDatabase& database) {
        steps = 0;
        for (bool more = true; more; ++steps) {
            QElapsedTimer step;
            step.start();
            more = database.doNextDeferredWork();
            longestStep = std::max(longestStep, double(step.elapsed()));
        }
    });
    state.counters["steps"] = double(steps);
    state.counters["longest_step_ms"] = longestStep;
}

// A write of the user's made while that work runs, as the database queue would take it between two
// steps: from another thread, a one-song write every 50 ms until the work is done, each timed from its
// call to its commit. The longest wait is the longest step ahead of it. Arguments as above.
void writeBehindDeferredWork(benchmark::State& state)
{
    double longestWait = 0;
    double totalWait = 0;
    int writes = 0;
    overUpgradedCopies(state, [&](Tolva::LibraryDatabase& database) {
        std::atomic<bool> done = false;
        std::thread deferred([&] {
            while (database.doNextDeferredWork()) {
            }
            done = true;
        });
        while (!done) {
            QElapsedTimer wait;
            wait.start();
            database.write("a user's write", [](SQLite::Database& db) {
                db.exec("UPDATE songs SET title = title WHERE rowid = (SELECT max(rowid) FROM songs)");
            });
            const double waited = double(wait.elapsed());
            longestWait = std::max(longestWait, waited);
            totalWait += waited;
            ++writes;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        deferred.join();
    });
    state.counters["writes"] = double(writes);
    state.counters["longest_wait_ms"] = longestWait;
    state.counters["mean_wait_ms"] = writes > 0 ? totalWait / writes : 0;
}

BENCHMARK(openLibraryFile)
    ->Args({100'000, 1, 0})
    ->Args({100'000, 9, 1})
    ->Args({1'000'000, 9, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

BENCHMARK(deferredWorkAfterOpen)
    ->Args({100'000, 1})
    ->Args({1'000'000, 9})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

BENCHMARK(writeBehindDeferredWork)->Args({1'000'000, 9})->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks(argc, argv);
}
