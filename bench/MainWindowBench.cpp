#include "Support/SyntheticLibrary.h"

#include "Tolva/Window/MainWindow.h"
#include "Tolva/Window/PaneStacks.h"
#include "Tolva/Window/RegularContentViewController.h"
#include "Tolva/Window/RegularLayoutController.h"
#include "Tolva/Window/SidebarResizer.h"
#include "Tolva/Browse/LibraryListModel.h"
#include "Tolva/Browse/SectionProviders.h"
#include "Tolva/Window/SongsPane.h"

#include "TolvaCore/Library/Library.h"

#include "VeskKit/Motion/Animator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

// The main window at 1440 × 900 over a library of 100,000 songs with 200 playlists in its sidebar.
namespace {

using namespace Tolva;

constexpr std::size_t songCount = 100'000;
constexpr int playlistCount = 200;

std::unique_ptr<QTemporaryDir> libraryFolder;
std::shared_ptr<Library> sharedLibrary;

std::shared_ptr<Library> readyLibrary()
{
    if (!sharedLibrary) {
        libraryFolder = std::make_unique<QTemporaryDir>();
        const QString path = libraryFolder->filePath(QString::fromUtf8(LibraryDatabase::fileName));
        sharedLibrary = Library::makeForTesting({}, LibraryDatabase::Location::onDisk(path));
        sharedLibrary->context().database()->writes().saveSongRecords(TestSupport::syntheticSongRecords(songCount));
        sharedLibrary->context().entityCache().bumpVersion();
        sharedLibrary->songs(); // the library is ready: its song cache is filled
    }
    return sharedLibrary;
}

SidebarContent sidebarContent()
{
    SidebarContent content;
    for (int i = 0; i < playlistCount; ++i)
        content.playlists.push_back({SidebarItem::Kind::playlist, QStringLiteral("Playlist %1").arg(i), QStringLiteral("user:%1").arg(i)});
    return content;
}

WindowServices services()
{
    WindowServices services;
    services.library = readyLibrary();
    // The sidebar's own read is replaced by the content above; everything else runs in the pool.
    return services;
}

// Runs the event loop until `done` holds (the Songs rows arrive from a worker).
bool settle(const std::function<bool()>& done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > 60'000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void windowWithSongs(benchmark::State& state)
{
    const WindowServices given = services();
    for (auto _ : state) {
        MainWindow window(given, {});
        window.resize(1440, 900);
        window.show();
        if (!settle([&window] {
                const SongsPane* songs = window.regularLayout()->content()->songsPane();
                return songs && songs->model()->rowCount() == int(songCount);
            }))
            state.SkipWithError("the Songs pane never filled");
        QCoreApplication::processEvents();
        state.PauseTiming();
        window.hide();
        state.ResumeTiming();
    }
}

struct OpenWindow {
    OpenWindow() : window(services(), {})
    {
        window.resize(1440, 900);
        window.show();
        settle([this] { return content()->songsPane() && content()->songsPane()->model()->rowCount() == int(songCount); });
        QThread::msleep(200); // the sidebar's own read of the library's playlists lands first
        QCoreApplication::processEvents();
        content()->sidebarModel()->setContent(sidebarContent());
    }
    RegularContentViewController* content() const { return window.regularLayout()->content(); }
    MainWindow window;
};

// Each iteration chooses the next of Songs, Albums and a playlist, and paints the window once.
void switchSidebarRows(benchmark::State& state)
{
    OpenWindow open;
    const QStringList keys{RegularContentViewController::songsKey, QStringLiteral("Albums"), QStringLiteral("user:150")};
    int next = 0;
    for (auto _ : state) {
        open.content()->select(keys[next++ % keys.size()]);
        open.window.repaint();
    }
}

// One frame of a sidebar drag: the new width, the layout it causes and the window painted.
void resizeSidebarFrame(benchmark::State& state)
{
    OpenWindow open;
    int step = 0;
    for (auto _ : state) {
        const int width = SidebarResizer::minimumWidth + (step++ * 7) % (SidebarResizer::maximumWidth - SidebarResizer::minimumWidth);
        emit open.content()->resizer()->widthChanged(width);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        open.window.repaint();
    }
}

// What the Songs pane reads on a worker: the library's list of song identifiers, kept per version.
void songsListContent(benchmark::State& state)
{
    const SongsTableDataProvider provider;
    const auto library = readyLibrary();
    for (auto _ : state)
        benchmark::DoNotOptimize(provider.load(library->browsing()));
}

void librarySongs(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(readyLibrary()->songs());
}

BENCHMARK(librarySongs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(songsListContent)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(windowWithSongs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(switchSidebarRows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(resizeSidebarFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    BenchSupport::Stages stages;
    stages.setUp = [] {
        VeskKit::setAnimationDurationScale(0.0);
        return readyLibrary() != nullptr;
    };
    stages.tearDown = [] {
        sharedLibrary->context().databaseQueue().drain();
        sharedLibrary.reset();
    };
    return BenchSupport::runWidgetBenchmarks(argc, argv, stages);
}
