#include "VeskKit/Motion/Animator.h"
#include "VeskKit/Pane/PaneNavigationController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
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
// window repaints. The pictures are taken when the pan begins, which is measured apart. The frame
// distribution is reported in wall time and in this thread's processor time (the machine may be
// shared, which stretches wall time).
void panFrame(benchmark::State& state)
{
    setAnimationDurationScale(0.0);
    PaneNavigationController controller;
    controller.resize(windowWidth, windowHeight);
    controller.pushViewController(makeAlbumList(500), false);
    controller.pushViewController(makeAlbumList(500), false);
    controller.show();
    QCoreApplication::processEvents();

    const double beginCpu = threadCpuMilliseconds();
    controller.panBegan(0.0);
    const double panBeginCpu = threadCpuMilliseconds() - beginCpu;
    double translation = 0.0;
    std::vector<double> wall;
    std::vector<double> cpu;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        const double cpuStart = threadCpuMilliseconds();
        translation += 12.0;
        if (translation > windowWidth * 0.9)
            translation = 12.0;
        controller.panChanged(translation);
        controller.repaint();
        wall.push_back(double(timer.nsecsElapsed()) / 1e6);
        cpu.push_back(threadCpuMilliseconds() - cpuStart);
    }
    controller.panEnded(0.0);
    const auto over = std::count_if(cpu.begin(), cpu.end(), [](double ms) { return ms > 8.0; });
    state.counters["pan_begin_cpu_ms"] = panBeginCpu;
    state.counters["p99_cpu_ms"] = percentile(cpu, 0.99);
    state.counters["max_cpu_ms"] = percentile(cpu, 1.0);
    state.counters["pct_over_8ms_cpu"] = cpu.empty() ? 0.0 : 100.0 * double(over) / double(cpu.size());
    state.counters["p99_wall_ms"] = percentile(wall, 0.99);
    state.counters["max_wall_ms"] = percentile(wall, 1.0);
}
BENCHMARK(panFrame)->Unit(benchmark::kMillisecond)->Iterations(600);

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const QString path = QDir(home.path()).filePath(QString::fromLatin1(variable));
        QDir().mkpath(path);
        qputenv(variable, path.toUtf8());
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
