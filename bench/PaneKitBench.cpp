#include "VeskKit/Motion/Animator.h"
#include "VeskKit/Pane/PaneNavigationController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QListWidget>
#include <QPainter>

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <numeric>
#include <vector>

using namespace VeskKit;

namespace {

constexpr int windowWidth = 1440;
constexpr int windowHeight = 900;

QListWidget* makeAlbumList(int rows)
{
    auto* list = new QListWidget;
    list->setWindowTitle(QStringLiteral("Album"));
    list->setUniformItemSizes(true);
    for (int i = 1; i <= rows; ++i)
        list->addItem(QStringLiteral("%1. A song title of a usual length — Artist Name").arg(i));
    return list;
}

// A push of a pane holding a 500-row list, up to its first frame drawn.
void pushPaneWithList(benchmark::State& state)
{
    setAnimationDurationScale(0.0);
    QImage frame(windowWidth, windowHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        auto controller = std::make_unique<PaneNavigationController>();
        controller->resize(windowWidth, windowHeight);
        controller->pushViewController(makeAlbumList(40), false);
        controller->show();
        QCoreApplication::processEvents();
        state.ResumeTiming();

        controller->pushViewController(makeAlbumList(500), true);
        QCoreApplication::processEvents();
        controller->render(&frame);

        state.PauseTiming();
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(pushPaneWithList)->Unit(benchmark::kMillisecond);

double threadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const auto index = std::min(values.size() - 1, std::size_t(fraction * double(values.size())));
    return values[index];
}

// One frame of a pan back over the covering pane, as the window shows it: the strip moves, the covered
// pane is drawn shrunk, shifted and dimmed from its picture, the covering pane from its own, and the
// window repaints. Each iteration is one frame; a pan lasts panFrames frames, and its first frame carries
// the pan's beginning (the pictures taken, after a click on a row left a paint pending), so the
// distribution counts the first frames as they are. Between pans the hidden pane's rows change and the
// window settles back, which is not measured. Frames are timed in wall time and in this thread's
// processor time (the machine may be shared, which stretches wall time).
void panFrame(benchmark::State& state)
{
    constexpr int panFrames = 50;
    constexpr double step = 20.0;
    setAnimationDurationScale(0.0);
    PaneNavigationController controller;
    controller.resize(windowWidth, windowHeight);
    QListWidget* covered = makeAlbumList(500);
    QListWidget* top = makeAlbumList(500);
    controller.pushViewController(covered, false);
    controller.pushViewController(top, false);
    controller.show();
    QCoreApplication::processEvents();
    controller.repaint();

    std::vector<double> wall;
    std::vector<double> cpu;
    std::vector<double> firstWall;
    std::vector<double> firstCpu;
    std::vector<double> beginCpu;
    QElapsedTimer timer;
    int frame = 0;
    int pan = 0;
    for (auto _ : state) {
        if (frame == 0)
            top->setCurrentRow(pan % 20);
        timer.start();
        const double cpuStart = threadCpuMilliseconds();
        if (frame == 0) {
            controller.panBegan(0.0);
            beginCpu.push_back(threadCpuMilliseconds() - cpuStart);
        }
        controller.panChanged(step * (frame + 1));
        controller.repaint();
        const double frameWall = double(timer.nsecsElapsed()) / 1e6;
        const double frameCpu = threadCpuMilliseconds() - cpuStart;
        state.SetIterationTime(frameWall / 1e3);
        wall.push_back(frameWall);
        cpu.push_back(frameCpu);
        if (frame == 0) {
            firstWall.push_back(frameWall);
            firstCpu.push_back(frameCpu);
        }
        if (++frame == panFrames) {
            frame = 0;
            ++pan;
            controller.panEnded(0.0);
            controller.scrollToPane(1, false);
            covered->item(pan % 20)->setText(QStringLiteral("Changed while hidden %1").arg(pan));
            controller.repaint();
            QCoreApplication::processEvents();
        }
    }
    if (controller.isPanning())
        controller.panEnded(0.0);
    const auto mean = [](const std::vector<double>& values) {
        return values.empty() ? 0.0 : std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
    };
    const auto over = std::count_if(cpu.begin(), cpu.end(), [](double ms) { return ms > 8.0; });
    state.counters["mean_cpu_ms"] = mean(cpu);
    state.counters["p99_cpu_ms"] = percentile(cpu, 0.99);
    state.counters["max_cpu_ms"] = percentile(cpu, 1.0);
    state.counters["pct_over_8ms_cpu"] = cpu.empty() ? 0.0 : 100.0 * double(over) / double(cpu.size());
    state.counters["mean_wall_ms"] = mean(wall);
    state.counters["p99_wall_ms"] = percentile(wall, 0.99);
    state.counters["max_wall_ms"] = percentile(wall, 1.0);
    state.counters["first_mean_cpu_ms"] = mean(firstCpu);
    state.counters["first_max_cpu_ms"] = percentile(firstCpu, 1.0);
    state.counters["first_max_wall_ms"] = percentile(firstWall, 1.0);
    state.counters["pan_begin_mean_cpu_ms"] = mean(beginCpu);
    state.counters["pan_begin_max_cpu_ms"] = percentile(beginCpu, 1.0);
}
BENCHMARK(panFrame)->Unit(benchmark::kMillisecond)->Iterations(600)->UseManualTime();


} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runWidgetBenchmarks(argc, argv);
}
