#include "Support/SyntheticLibrary.h"

#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "BenchMain.h"

#include <benchmark/benchmark.h>

namespace {

// Opening a library file left by an older build: every pending migration runs, including the
// backfills that compute the search and sort columns of every song. Arguments: song count, the number
// of migrations the file already has (1: the oldest schema), and 1 when this build opened it before (the
// usual launch) or 0 when it meets it first (an upgrade, as the scale benchmarks' library with 9). With
// QT_LOGGING_RULES="tolva.database.info=true" each migration's time is logged.
void openLibraryFile(benchmark::State& state)
{
    const auto songCount = static_cast<std::size_t>(state.range(0));
    const auto migrationCount = static_cast<std::size_t>(state.range(1));
    const bool openedBefore = state.range(2) != 0;
    QTemporaryDir folder;
    const QString working = folder.filePath(QStringLiteral("Tolva Library.sqlite"));
    // TOLVA_OPEN_BENCH_FILES names a folder that keeps the files of older builds between runs (the
    // 1,000,000-song one takes minutes to write); a file this build opened before is always made afresh.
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
    // A current file has been opened by this build before, which recorded its sort prefixes.
    if (openedBefore)
        Tolva::LibraryDatabase::open(pristine)->checkpoint();

    for (auto _ : state) {
        state.PauseTiming();
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(working + suffix);
        QFile::copy(pristine, working);
        state.ResumeTiming();

        auto database = Tolva::LibraryDatabase::open(working);

        state.PauseTiming();
        database.reset();
        state.ResumeTiming();
    }
    state.counters["songs"] = double(songCount);
}

BENCHMARK(openLibraryFile)
    ->Args({100'000, 1, 0})
    ->Args({100'000, 9, 1})
    ->Args({1'000'000, 9, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks(argc, argv);
}
