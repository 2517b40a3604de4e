// How soon the program ends after SIGTERM while it plays a song: from the signal to its exit, with the
// queue and the remembered position written on the way out. The program runs offscreen, without a
// session bus, on SDL's sound device that plays into nothing; each run starts it in a fresh home.
#include "BenchMain.h"
#include "ProgramRun.h"
#include "Support/ChildProcess.h"

#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>

namespace {

std::unique_ptr<QTemporaryDir> folder;
QString song;

QStringList homeEnvironment(const QString& home)
{
    return {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config", "XDG_DATA_HOME=" + home + "/.local/share",
            "XDG_CACHE_HOME=" + home + "/.cache", "XDG_STATE_HOME=" + home + "/.local/state",
            "XDG_RUNTIME_DIR=" + home + "/run", "DBUS_SESSION_BUS_ADDRESS=unix:path=" + home + "/bus",
            "QT_QPA_PLATFORM=offscreen", "SDL_AUDIODRIVER=dummy"};
}

void BM_ExitAfterTerminationDuringPlayback(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir home;
        TestSupport::RunningProgram program(BenchSupport::builtProgram(), {QStringLiteral("--debug"), song},
                                            homeEnvironment(home.path()));
        bool playing = false;
        const QDeadlineTimer limit(120'000);
        while (!playing && !limit.hasExpired())
            playing = program.readLine(int(std::max<qint64>(limit.remainingTime(), 1))).contains("playing: true");
        if (!playing) {
            state.SkipWithError("the program did not start playing");
            return;
        }
        const auto signalled = std::chrono::steady_clock::now();
        const std::optional<int> exitCode = program.signalAndWait(SIGTERM, 60'000);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - signalled;
        if (exitCode != 0) {
            state.SkipWithError("the program did not end cleanly after SIGTERM");
            return;
        }
        state.SetIterationTime(took.count());
    }
}
BENCHMARK(BM_ExitAfterTerminationDuringPlayback)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks(argc, argv, {.setUp = [] {
        folder = std::make_unique<QTemporaryDir>();
        song = folder->filePath(QStringLiteral("tone.flac"));
        return TestSupport::runProgram(QStringLiteral("ffmpeg"), {"-loglevel", "error", "-f", "lavfi", "-i",
                                                                  "sine=frequency=440:duration=120", "-ac", "2", song});
    }, .tearDown = [] { folder.reset(); }});
}
