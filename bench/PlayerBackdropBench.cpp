// The full-screen player's backdrop: the whole filter chain per artwork, and each of its steps alone.
#include "Tolva/Player/FullScreen/PlayerBackdrop.h"
#include "TolvaUI/Resources/Glow.h"

#include "BenchMain.h"
#include "NoisyArtwork.h"

#include <benchmark/benchmark.h>

#include <utility>

namespace Backdrop = Tolva::PlayerBackdrop;
using BenchSupport::noisyArtwork;

namespace {

// What the view makes on each artwork change: the processed picture, darkened. Arguments: the artwork's
// side, and 1 when the previous picture lends its memory as the view lends it (0: each made afresh).
void wholeChain(benchmark::State& state)
{
    const QImage image = noisyArtwork(int(state.range(0)));
    const bool lending = state.range(1) != 0;
    QImage previous;
    for (auto _ : state) {
        QImage made = Backdrop::make(image, lending ? std::move(previous) : QImage());
        benchmark::DoNotOptimize(made);
        if (lending)
            previous = std::move(made);
    }
}
BENCHMARK(wholeChain)->ArgsProduct({{600, 1200}, {0, 1}})->Unit(benchmark::kMillisecond);

// The steps alone, each on the picture it sees in the chain (at most 600 pixels a side).
enum Step { downscale, saturate, blur, twirl, contrast, sharpen, darken };

QImage runStep(Step step, const QImage& image)
{
    switch (step) {
    case downscale:
        return Backdrop::downscaled(image);
    case saturate:
        return Tolva::Glow::saturated(image, 1.6);
    case blur:
        return Tolva::Glow::blurred(image, 12);
    case twirl:
        return Backdrop::twirled(image, QPointF(0.5 * image.width(), 0.48 * image.height()), image.width(), 12);
    case contrast:
        return Backdrop::contrasted(image, 1.2);
    case sharpen:
        return Backdrop::sharpened(image, 4.0, 15);
    case darken:
        return Backdrop::darkened(image);
    }
    return image;
}

void oneStep(benchmark::State& state, Step step)
{
    const QImage image = noisyArtwork(step == downscale ? 1200 : 600);
    for (auto _ : state) {
        QImage made = runStep(step, image);
        benchmark::DoNotOptimize(made);
    }
}
BENCHMARK_CAPTURE(oneStep, downscale, downscale)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(oneStep, saturate, saturate)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(oneStep, blur, blur)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(oneStep, twirl, twirl)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(oneStep, contrast, contrast)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(oneStep, sharpen, sharpen)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(oneStep, darken, darken)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks(argc, argv, {}, true);
}
