// A later launch of the program, from process start to "Startup complete", on a 100,000-song library
// (with listening history on a third of it). Manual time is the wall time to that line; counters give
// the child's CPU time to it (user + system) and the moments the program itself reports, relative to
// the start of its launch: the library delivered, the shared objects made (the window is shown right
// after), startup complete. The program runs offscreen, without a session bus or a sound device.
#include "BenchMain.h"
#include "ProgramLaunch.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>

namespace {

constexpr std::size_t songCount = 100'000;
constexpr std::size_t migrationCount = 9;

QString programPath;

void BM_LaunchToStartupComplete(benchmark::State& state)
{
    double cpu = 0;
    std::map<std::string, double> reported;
    int launches = 0;
    for (auto _ : state) {
        const BenchSupport::ProgramLaunch launch = BenchSupport::launchToStartupComplete(programPath);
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
        const auto prepared = BenchSupport::prepareProgramWithLibrary(songCount, migrationCount);
        if (prepared)
            programPath = prepared->program;
        return prepared.has_value();
    }});
}
