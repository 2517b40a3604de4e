#include "TolvaCore/Playback/Audio/AudioTap.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace Tolva;

namespace {

constexpr int rate = 44100;
constexpr int seconds = 600;
constexpr int bufferFrames = 512;

// Ten minutes of music-like stereo: a bass line, a few partials and some noise, around −12 dBFS.
const std::vector<float>& music()
{
    static const std::vector<float> samples = [] {
        std::vector<float> s(static_cast<std::size_t>(rate) * seconds * 2);
        std::mt19937 generator(3);
        std::normal_distribution<float> noise(0.0f, 0.02f);
        for (std::size_t n = 0; n < s.size() / 2; ++n) {
            const double t = double(n) / rate;
            const double bass = 0.15 * std::sin(2 * M_PI * (55 + 10 * std::sin(t / 4)) * t);
            const double mid = 0.08 * std::sin(2 * M_PI * 440 * t) + 0.05 * std::sin(2 * M_PI * 1320 * t);
            const double high = 0.03 * std::sin(2 * M_PI * 6000 * t);
            s[2 * n] = static_cast<float>(bass + mid + high) + noise(generator);
            s[2 * n + 1] = static_cast<float>(bass + 0.9 * mid + high) + noise(generator);
        }
        return s;
    }();
    return samples;
}

const std::array<float, 8> preset{4, 3, 1, 0, -1, -2, 2, 5};

// Seconds of audio per second of processor time (the machine may be shared, so wall time says little).
void setRealtime(benchmark::State& state)
{
    state.counters["xRealtime"] = benchmark::Counter(double(seconds) * state.iterations(), benchmark::Counter::kIsRate);
}

// Eight bands, preamp, normalisation gain, soft clip and meter over the whole ten minutes.
void tapEightBandsGainMeter(benchmark::State& state)
{
    const auto& input = music();
    std::vector<float> buffer(bufferFrames * 2);
    AudioTap tap;
    tap.snapshots().publish(EQSnapshot::build(preset, 0, rate, 1));
    tap.setEqualizerEnabled(true);
    tap.setNormalizationEnabled(true);
    tap.setNormalizationGainDb(-3);
    for (auto _ : state) {
        for (std::size_t at = 0; at + buffer.size() <= input.size(); at += buffer.size()) {
            std::memcpy(buffer.data(), input.data() + at, buffer.size() * sizeof(float));
            tap.process(buffer.data(), bufferFrames, 2);
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::DoNotOptimize(tap.meter().peak());
    }
    setRealtime(state);
}
BENCHMARK(tapEightBandsGainMeter)->Unit(benchmark::kMillisecond);

// The floor: the same buffers copied and nothing else.
void plainCopy(benchmark::State& state)
{
    const auto& input = music();
    std::vector<float> buffer(bufferFrames * 2);
    for (auto _ : state) {
        for (std::size_t at = 0; at + buffer.size() <= input.size(); at += buffer.size()) {
            std::memcpy(buffer.data(), input.data() + at, buffer.size() * sizeof(float));
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    setRealtime(state);
}
BENCHMARK(plainCopy)->Unit(benchmark::kMillisecond);

// sox's chain of eight peaking equalisers and a gain on the same ten minutes (raw float in and out).
void soxEqualizerChain(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString in = folder.filePath(QStringLiteral("in.f32")), out = folder.filePath(QStringLiteral("out.f32"));
    {
        QFile file(in);
        file.open(QIODevice::WriteOnly);
        const auto& input = music();
        file.write(reinterpret_cast<const char*>(input.data()), static_cast<qint64>(input.size() * sizeof(float)));
    }
    const QStringList raw{QStringLiteral("-t"), QStringLiteral("f32"), QStringLiteral("-r"), QString::number(rate),
                          QStringLiteral("-c"), QStringLiteral("2")};
    QStringList arguments = raw + QStringList{in} + raw + QStringList{out};
    for (int i = 0; i < 8; ++i)
        arguments << QStringLiteral("equalizer") << QString::number(Equalizer::bandFrequencies[i])
                  << QStringLiteral("%1q").arg(Equalizer::bandQ[i]) << QString::number(preset[i]);
    arguments << QStringLiteral("gain") << QStringLiteral("-3");
    // The time counted is sox's own processor time, comparable with the processor time of the others.
    auto childSeconds = [] {
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
               + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    for (auto _ : state) {
        const double before = childSeconds();
        QProcess sox;
        sox.start(QStringLiteral("sox"), arguments);
        if (!sox.waitForFinished(600000) || sox.exitCode() != 0) {
            state.SkipWithError("sox failed");
            break;
        }
        state.SetIterationTime(childSeconds() - before);
    }
    setRealtime(state);
}
BENCHMARK(soxEqualizerChain)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks(argc, argv);
}
