/*
 * Times the car screen over a library of 100,000 songs: opening the Songs list, rebuilding Home,
 * and drawing frames while library changes keep being announced. All three benchmarks share one
 * on-disk library, made by the first call that needs it and released by the tear-down given to the
 * runner. Each makes its screen objects from the same services, starts some work, then waits until
 * a callback, a signal or the shown list proves that the result has arrived. Set-up stays outside
 * the timed loops, so the numbers cover only the step under test.
 */
#include "Support/SyntheticLibrary.h"

#include "Tolva/Car/CarHomeContent.h"
#include "Tolva/Car/CarIdlePlayback.h"
#include "Tolva/Car/CarLibraryUI.h"
#include "Tolva/Car/CarListView.h"
#include "Tolva/Car/CarScreenWindow.h"
#include "Tolva/Car/CarTabCoordinator.h"
#include "Tolva/Car/CarTemplateManager.h"
#include "Tolva/Car/CarTemplates.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/LibraryStateForTests.h"
#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "BenchMain.h"
#include "SpinUntil.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <functional>
#include <memory>

namespace {

using namespace Tolva;
using namespace Tolva::Car;

constexpr std::size_t songCount = 100'000;

std::unique_ptr<QTemporaryDir> libraryFolder;
std::shared_ptr<Library> sharedLibrary;

// 100,000 synthetic songs in about 10,000 albums, on disk, made once.
std::shared_ptr<Library> carLibrary()
{
    if (!sharedLibrary) {
        libraryFolder = std::make_unique<QTemporaryDir>();
        const QString path = libraryFolder->filePath(QString::fromUtf8(LibraryDatabase::fileName));
        sharedLibrary = Library::makeForTesting({}, LibraryDatabase::Location::onDisk(path));
        const auto records = TestSupport::syntheticSongRecords(songCount);
        sharedLibrary->database()->writes().saveSongRecords(records);
        // The records went in through the database's own writer, so the library's version is moved
        // on in a separate step, once the save is done.
        LibraryTesting::bumpEntityVersion(*sharedLibrary);
    }
    return sharedLibrary;
}

// The image manager only counts what it is asked.
std::atomic<int> artworkAsked{0};

CarServices benchServices()
{
    CarServices services;
    services.library = carLibrary();
    services.playback = std::make_shared<CarIdlePlayback>();
    // Gives back a fresh operation and leaves the completion uncalled, so no image arrives and the
    // counter holds the number of requests alone.
    services.artwork = [](const ArtworkRequest&, ArtworkCompletion) {
        ++artworkAsked;
        return std::make_shared<ArtworkOperation>();
    };
    return services;
}

void waitFor(const std::function<bool()>& done) { BenchSupport::spinUntil(done, 60); }

// From picking the Songs section to its first frame on the car screen: the read off the GUI thread,
// the list and one paint. Counts the artwork asked (only the rows in view should ask).
void songsTabOpens(benchmark::State& state)
{
    // Makes the library before the loop, so that filling the database is not timed.
    carLibrary();
    CarServices services = benchServices();
    CarLibraryUI libraryUI(services, [] { return nullptr; });
    CarListView view;
    // The height left once the title and tab bars are taken off, so the number of rows in view,
    // and with it the artwork asked, matches the car screen.
    view.resize(CarScreenWindow::screenWidth,
                CarScreenWindow::screenHeight - CarScreenWindow::titleBarHeight - CarScreenWindow::tabBarHeight);
    view.show();
    QImage frame(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Reset for each opening; otherwise the counter would add up the requests of earlier
        // iterations.
        artworkAsked = 0;
        std::shared_ptr<CarListTemplate> songs;
        libraryUI.templateFor(LibrarySection::songs,
                              [&](std::shared_ptr<CarListTemplate> made) { songs = std::move(made); });
        waitFor([&] { return songs != nullptr; });
        view.setListTemplate(songs, false);
        QPainter painter(&frame);
        view.render(&painter);
        state.counters["rows"] = songs->totalRowCount();
        // With the clock stopped, late artwork requests are let finish before the count is read.
        // The list is then taken off the view, so that the next iteration opens from an empty one.
        state.PauseTiming();
        libraryUI.waitForArtwork();
        state.counters["artworkAsked"] = artworkAsked.load();
        view.setListTemplate(nullptr, false);
        state.ResumeTiming();
    }
}

// Home rebuilt from the library's lists, until its template holds the new sections.
void homeBuilds(benchmark::State& state)
{
    carLibrary();
    CarServices services = benchServices();
    CarLibraryUI libraryUI(services, [] { return nullptr; });
    CarHomeContentManager home(&libraryUI, services);
    for (auto _ : state) {
        bool rebuilt = false;
        // Connected before the rebuild starts, so a signal sent during the call itself is not
        // missed.
        auto connection =
            QObject::connect(home.homeTemplate().get(), &CarListTemplate::sectionsChanged, [&] { rebuilt = true; });
        home.rebuild();
        waitFor([&] { return rebuilt; });
        // The slot holds a reference to this iteration's flag, so it must go before the flag does.
        QObject::disconnect(connection);
    }
}

// Frames of the car screen showing the Albums tab while an import announces changes of the library
// again and again: each iteration is one turn of the event loop and one frame.
void frameDuringImportStream(benchmark::State& state)
{
    carLibrary();
    CarScreenWindow window(benchServices());
    window.show();
    // Tab 2 is the third one, so it can be selected only once more than two templates are there.
    waitFor([&] { return window.templateManager()->tabCoordinator().tabsTemplate()->templates().size() > 2; });
    window.selectTab(2);
    // The timed frames start only when the list has rows; before that they would measure an empty
    // screen.
    waitFor([&] { return window.listView().listTemplate() && window.listView().listTemplate()->totalRowCount() > 0; });
    QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);
    double slowest = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        carLibrary()->changes().notifyDataUpdate(LibraryChangePayload::fullRefresh());
        QCoreApplication::processEvents();
        QPainter painter(&frame);
        window.render(&painter);
        // The mean hides a single long frame, so the worst is kept apart, in milliseconds:
        // 25,000,000 ns gives 25.
        slowest = std::max(slowest, double(timer.nsecsElapsed()) / 1e6);
    }
    state.counters["slowestFrameMs"] = slowest;
}

BENCHMARK(songsTabOpens)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(homeBuilds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(frameDuringImportStream)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

} // namespace

int main(int argc, char** argv)
{
    // The library goes before its folder, because destroying the QTemporaryDir deletes the
    // directory that holds the database file.
    return BenchSupport::runWidgetBenchmarks(argc, argv, {.tearDown = [] {
                                                 sharedLibrary.reset();
                                                 libraryFolder.reset();
                                             }});
}
