#include "Tolva/Browse/SharedPreferences.h"
#include "Tolva/Settings/SettingsWindow.h"

#include "TolvaCore/Shell/PreferenceResolver.h"
#include "TolvaCore/Shell/SettingsTree.h"
#include "VeskKitCore/Defaults/Defaults.h"

#include <QCoreApplication>
#include <QImage>

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace Tolva;

namespace {

std::shared_ptr<SettingsEnvironment> environment()
{
    auto made = std::make_shared<SettingsEnvironment>();
    made->folderSources = [] {
        std::vector<SettingsEnvironment::FolderSource> sources;
        for (int i = 0; i < 10; ++i)
            sources.push_back({QString::number(i), QStringLiteral("Folder %1").arg(i), QDateTime::currentDateTime()});
        return sources;
    };
    made->pairedPeers = [] {
        std::vector<SettingsEnvironment::Peer> peers;
        for (int i = 0; i < 5; ++i)
            peers.push_back({QString::number(i), QStringLiteral("Device %1").arg(i), QStringLiteral("MacBook Pro")});
        return peers;
    };
    made->lastFmSignIn = [](const std::function<void(bool)>&) {};
    return made;
}

// One resolution of the whole tree, with nearby sharing on.
void resolveTree(benchmark::State& state)
{
    VeskKitCore::Defaults::setBool(true, VeskKitCore::Defaults::Key(QStringLiteral("Enable Multipeer")));
    const PreferenceTree tree = SettingsTree::build(environment());
    for (auto _ : state)
        benchmark::DoNotOptimize(PreferenceResolver::resolve(tree));
}
BENCHMARK(resolveTree)->Unit(benchmark::kMicrosecond);

// 100 settings written in one burst, then the GUI thread's turn: the resolutions that follow.
void burstOfWrites(benchmark::State& state)
{
    SharedPreferences preferences;
    int resolutions = 0;
    preferences.install([] { return SettingsTree::build(environment()); },
                        [&resolutions](const PreferenceTree& tree) {
                            ++resolutions;
                            return PreferenceResolver::resolve(tree);
                        });
    double perBurst = 0;
    int bursts = 0;
    for (auto _ : state) {
        resolutions = 0;
        for (int i = 0; i < 100; ++i)
            VeskKitCore::Defaults::setInteger(i, VeskKitCore::Defaults::Key(QStringLiteral("backdropMode")));
        QCoreApplication::processEvents();
        perBurst += resolutions;
        ++bursts;
    }
    state.counters["resolutions_per_burst"] = bursts ? perBurst / bursts : 0;
}
BENCHMARK(burstOfWrites)->Unit(benchmark::kMillisecond);

// The settings window made, shown and drawn once.
void openWindow(benchmark::State& state)
{
    const PreferenceTree tree = SettingsTree::build(environment());
    QImage frame(640, 720, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        auto window = std::make_unique<SettingsWindow>(tree, nullptr, [] { return LibraryFigures{}; });
        window->show();
        QCoreApplication::processEvents();
        window->render(&frame);
        state.PauseTiming();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(openWindow)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runWidgetBenchmarks(argc, argv);
}
