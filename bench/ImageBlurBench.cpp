/*
 * Times the image blur as a whole through applyingBlur, then two of its building blocks alone, the
 * box convolution and the colour matrix. All three start from the same kind of noisy 1200 × 1200
 * pixel image, made before the loop.
 */
#include "VeskKitCore/Graphics/BoxBlur.h"
#include "VeskKitCore/Graphics/ImageBlur.h"
#include "VeskKitCore/Graphics/ScreenScale.h"

#include <QGuiApplication>

#include "BenchMain.h"
#include "NoisyArtwork.h"

#include <benchmark/benchmark.h>

using namespace VeskKitCore;

namespace {

// Artwork-like content: 600 × 600 points at scale 2.
QImage artwork()
{
    QImage image = BenchSupport::noisyArtwork(1200);
    image.setDevicePixelRatio(2.0);
    return image;
}

// What the now-playing backdrop asks for on every artwork change.
void backdropBlur(benchmark::State& state)
{
    setMainScreenScaleOverride(2.0);
    const QImage image = artwork();
    for (auto _ : state) {
        auto blurred = applyingBlur(image, 12, std::nullopt, 1.6);
        benchmark::DoNotOptimize(blurred);
    }
}
BENCHMARK(backdropBlur)->Unit(benchmark::kMillisecond);

// The three box passes alone (box 81 on 1200 × 1200 pixels).
void threeBoxPasses(benchmark::State& state)
{
    QImage input = artwork();
    // Matches the ratio of 1 that the new output image has; the pixels stay as they are.
    input.setDevicePixelRatio(1.0);
    QImage output(input.size(), input.format());
    const std::uint32_t box = BoxBlur::boxSize(12, 2);
    for (auto _ : state) {
        // The passes swap the two buffers, so the third ends in output. The second overwrites
        // input, so later iterations blur pixels that are already blurred.
        BoxBlur::convolve(input, output, box);
        BoxBlur::convolve(output, input, box);
        BoxBlur::convolve(input, output, box);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(threeBoxPasses)->Unit(benchmark::kMillisecond);

void saturationMatrix(benchmark::State& state)
{
    const QImage input = artwork();
    QImage output(input.size(), input.format());
    // Computed once outside the loop, so only the per-pixel multiplication is timed.
    const auto matrix = BoxBlur::saturationMatrix(1.6);
    for (auto _ : state) {
        BoxBlur::multiply(input, output, matrix);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(saturationMatrix)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks(argc, argv, {}, true);
}
