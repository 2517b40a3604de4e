// The old keyed-archive library found at launch: how long a small hostile archive (under a kilobyte
// whose references multiply) takes to be refused under the absolute limits alone, and under the budget
// fitted to its size that the launch uses. Peak memory is reported as the process's maximum resident
// size after each run.
#include "Support/KeyedArchiveBuilder.h"

#include "TolvaCore/Playlists/ArchiveClassMappings.h"
#include "TolvaCore/Maintenance/LegacyArchiveImporter.h"
#include "TolvaCore/Maintenance/LegacyKeyedArchive.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

using namespace Tolva;

double peakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void refuse(benchmark::State& state, const LegacyKeyedArchive::Limits& limits)
{
    const QByteArray bytes = TestSupport::multiplyingLibraryArchive(26, 2);
    const auto allowed = [](const QString& name) { return ArchiveClassMappings::currentClass(name).has_value(); };
    int refused = 0;
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(LegacyKeyedArchive::decodeRoot(bytes, allowed, limits));
        } catch (const LegacyKeyedArchive::Error&) {
            ++refused;
        }
    }
    state.counters["fileBytes"] = static_cast<double>(bytes.size());
    state.counters["refused"] = refused;
    state.counters["peakRssMB"] = peakResidentMegabytes();
}

// Before: only the absolute limits (20 million values, 256 MB of text, 30 s).
void BM_HostileArchiveUnderAbsoluteLimits(benchmark::State& state)
{
    refuse(state, LegacyKeyedArchive::Limits{});
}
BENCHMARK(BM_HostileArchiveUnderAbsoluteLimits)->Unit(benchmark::kMillisecond)->Iterations(1);

// After: the budget fitted to the file's size.
void BM_HostileArchiveUnderFittedLimits(benchmark::State& state)
{
    refuse(state, LegacyKeyedArchive::Limits::fittedTo(TestSupport::multiplyingLibraryArchive(26, 2).size()));
}
BENCHMARK(BM_HostileArchiveUnderFittedLimits)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks(argc, argv, {.setUp = [] {
                                                        TolvaCore::registerArchiveClassMappings();
                                                        LegacyArchiveImporter::registerClassMappings();
                                                        return true;
                                                    }});
}
