// A later launch of the program, from process start to "Startup complete", on a 100,000-song library
// (with listening history on a third of it). Manual time is the wall time to that line; counters give
// the child's CPU time to it (user + system) and the moments the program itself reports, relative to
// the start of its launch: the library delivered, the shared objects made (the window is shown right
// after), startup complete. The program runs offscreen, without a session bus or a sound device.
#include "Support/SyntheticLibrary.h"
// The synthetic library lives in the test support library, which benchmarks do not link.
#include "Support/SyntheticLibrary.cpp"

#include "BenchMain.h"
#include "ProgramRun.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::size_t songCount = 100'000;
constexpr std::size_t migrationCount = 9;

QString programPath;

struct Launch {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    std::map<std::string, double> reported; // line prefix → seconds the program printed
    bool completed = false;
};

bool writeSyntheticLibrary(const QString& path)
{
    const pid_t child = fork();
    if (child == 0) {
        TestSupport::createLibraryDatabase(path, migrationCount, [](SQLite::Database& db) {
            const auto songs = TestSupport::syntheticSongRecords(songCount);
            TestSupport::insertSongRecords(db, songs);
            TestSupport::insertUserMetadataRecords(db, TestSupport::syntheticUserMetadata(songs));
            db.exec("INSERT OR REPLACE INTO schema_meta (key, value) VALUES ('archive_imported_v1', 'bench')");
        });
        _exit(0);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Starts the program, reads its output up to "Startup complete at ", then stops it.
Launch launchOnce()
{
    Launch launch;
    const BenchSupport::ProgramRun run = BenchSupport::runProgram(
        programPath, {},
        [&launch](const std::string& line) {
            for (const char* prefix : {"Delivered library at ", "Completed shared object production in ", "Startup complete at "})
                if (line.rfind(prefix, 0) == 0)
                    launch.reported[prefix] = std::atof(line.c_str() + std::string(prefix).size());
            return line.rfind("Startup complete at ", 0) == 0;
        },
        BenchSupport::Ending::kill, 60);
    launch.completed = run.completed;
    launch.wallSeconds = run.wallSeconds;
    launch.cpuSeconds = run.cpuSeconds;
    return launch;
}

void BM_LaunchToStartupComplete(benchmark::State& state)
{
    double cpu = 0;
    std::map<std::string, double> reported;
    int launches = 0;
    for (auto _ : state) {
        const Launch launch = launchOnce();
        if (!launch.completed) {
            state.SkipWithError("the program did not report startup complete");
            return;
        }
        state.SetIterationTime(launch.wallSeconds);
        cpu += launch.cpuSeconds;
        for (const auto& [prefix, seconds] : launch.reported)
            reported[prefix] += seconds;
        ++launches;
    }
    if (launches == 0)
        return;
    state.counters["cpu_s"] = cpu / launches;
    state.counters["library_s"] = reported["Delivered library at "] / launches;
    state.counters["window_s"] = reported["Completed shared object production in "] / launches;
    state.counters["complete_s"] = reported["Startup complete at "] / launches;
}
BENCHMARK(BM_LaunchToStartupComplete)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks(argc, argv, {.setUp = [] {
        programPath = BenchSupport::builtProgram();
        if (!QFileInfo(programPath).isExecutable())
            return false;
        const QString support = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Tolva");
        QDir().mkpath(support);
        if (!writeSyntheticLibrary(support + QStringLiteral("/Tolva Library.sqlite")))
            return false;
        // The first launch brings the file's derived columns up to date and does the first-launch
        // bookkeeping; the launches measured are later ones.
        return launchOnce().completed;
    }});
}
