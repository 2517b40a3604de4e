#include "Support/SyntheticLibrary.h"

#include "Tolva/App/SearchResultsPage.h"
#include "Tolva/Browse/Lists/LibraryListModel.h"
#include "Tolva/Browse/Lists/SectionProviders.h"
#include "Tolva/Browse/Lists/SongsPane.h"
#include "Tolva/Browse/Search/SearchResults.h"
#include "Tolva/Browse/Search/SearchResultsPane.h"
#include "Tolva/Common/FocusNavigationManager.h"
#include "Tolva/Window/MainWindow.h"
#include "Tolva/Window/PaneStacks.h"
#include "Tolva/Window/RegularContentViewController.h"
#include "Tolva/Window/RegularLayoutController.h"
#include "Tolva/Window/SearchPresentation.h"
#include "Tolva/Sidebar/SidebarResizer.h"
#include "TolvaCore/Library/Reading/LibrarySearch.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/LibraryStateForTests.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKit/Motion/Animator.h"

#include <QCoreApplication>
#include <QLineEdit>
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
        sharedLibrary->database()->writes().saveSongRecords(TestSupport::syntheticSongRecords(songCount));
        LibraryTesting::bumpEntityVersion(*sharedLibrary);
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
    // The search's results as the program makes them.
    auto pages = std::make_shared<PageFactories>();
    pages->searchResults = &makeSearchResultsPage;
    services.pages = pages;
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

// One frame of the search opening or closing: the overlay laid out over the window and the window painted.
void openSearchFrame(benchmark::State& state)
{
    OpenWindow open;
    SearchPresentation* search = open.window.search();
    bool shown = false;
    for (auto _ : state) {
        if ((shown = !shown))
            search->present();
        else
            search->dismiss();
        open.window.repaint();
    }
}

// "a" typed into the search: from the moment typing rests (the debounce, 0.2 s, is left out) until its
// results are in the list and the card has grown to them.
void searchA(benchmark::State& state)
{
    // As the launch leaves it: the search prepared in the background once the library is ready, and
    // again after every change (the window's opening makes one).
    readyLibrary()->search().prepareAfterEveryChange();
    readyLibrary()->search().prepareSearch();
    OpenWindow open;
    readyLibrary()->search().waitForPreparation();
    SearchPresentation* search = open.window.search();
    search->present();
    auto* pane = qobject_cast<SearchResultsPane*>(search->results());
    int installed = 0;
    QObject::connect(pane, &SearchResultsPane::rowsChanged, pane, [&installed] { ++installed; });
    const auto type = [&](const QString& text) {
        const int before = installed;
        QElapsedTimer timer;
        timer.start();
        search->searchField()->setText(text);
        emit search->searchField()->textEdited(text);
        settle([&] { return installed > before; });
        return timer.nsecsElapsed() / 1e9;
    };
    for (auto _ : state) {
        type(QString());
        state.SetIterationTime(std::max(0.0, type(QStringLiteral("a")) - SearchResultsPane::searchDelay));
    }
}

// The part of "a" searched that runs off the GUI thread: the library searched and the sections built,
// the search prepared and the library's songs already filed for this version, as the search's opening
// leaves them.
void searchAOffTheGuiThread(benchmark::State& state)
{
    const auto library = readyLibrary();
    library->search().prepareSearch();
    SearchSongGroupsCache groups;
    SearchResults::prepare(*library, groups);
    for (auto _ : state)
        benchmark::DoNotOptimize(SearchResults::build(QStringLiteral("a"), SearchResults::search(*library, QStringLiteral("a"), &groups)));
}

// The GUI thread's share of "a" searched: its results put in the list, the card grown to them and the
// window painted.
void searchAResultsShown(benchmark::State& state)
{
    OpenWindow open;
    SearchPresentation* search = open.window.search();
    search->present();
    auto* pane = qobject_cast<SearchResultsPane*>(search->results());
    const SearchResults::Sections sections =
        SearchResults::build(QStringLiteral("a"), SearchResults::search(*readyLibrary(), QStringLiteral("a")));
    for (auto _ : state) {
        pane->model()->setSections(sections);
        search->updateResultsLayout(false);
        open.window.repaint();
        state.PauseTiming();
        pane->model()->setSections({});
        search->updateResultsLayout(false);
        state.ResumeTiming();
    }
}

// A list column whose focus lies on an artist of 5,000 songs.
class ArtistColumn : public QWidget, public FocusNavigable {
public:
    ArtistColumn()
    {
        SongList songs;
        for (int i = 0; i < 5'000; ++i)
            songs.push_back(std::make_shared<Song>(Song::Parameters{.title = QStringLiteral("Song %1").arg(i)}));
        artists = {std::make_shared<Artist>(QStringLiteral("Prolific"), AlbumList{}, songs),
                   std::make_shared<Artist>(QStringLiteral("Also Prolific"), AlbumList{}, songs)};
    }
    bool activateFocusedItem() override { return true; }
    std::optional<FocusPath> focusedIndexPath() const override { return focused; }
    void requestFocusAt(const FocusPath& path, bool) override { focused = path; }
    void setFocusColumnActive(bool) override {}
    std::vector<MediaEntityPtr> focusedEntities() const override { return {artists[std::size_t(focused ? focused->row : 0)]}; }
    std::optional<FocusPath> firstFocusableIndexPath() const override { return FocusPath{0, 0}; }
    std::optional<FocusPath> indexPathForTypeAheadMatching(const QString&, const std::optional<FocusPath>&) const override { return {}; }
    std::optional<FocusPath> indexPathSteppingFrom(const std::optional<FocusPath>& from, int by) const override
    {
        return FocusPath{0, ((from ? from->row : 0) + by + 2) % 2};
    }

    std::vector<ArtistPtr> artists;
    std::optional<FocusPath> focused;
};

// Focus stepping onto an artist of 5,000 songs: its songs, each once, reach the inspector and the menu.
void focusArtist(benchmark::State& state)
{
    ArtistColumn column;
    std::size_t reached = 0;
    FocusNavigationManager::Layout layout;
    layout.sidebar = [] { return nullptr; };
    layout.paneCount = [] { return 1; };
    layout.pane = [&column](int) -> QWidget* { return &column; };
    layout.setPushOrigin = [](int) {};
    layout.selectedSongsChanged = [&reached](const SongList& songs) { reached = songs.size(); };
    FocusNavigationManager focus(std::move(layout));
    focus.focusDidEnterPane(0);
    for (auto _ : state) {
        focus.stepFocus(1);
        benchmark::DoNotOptimize(reached);
    }
    if (reached != 5'000)
        state.SkipWithError("the artist's songs did not reach the selection");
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
BENCHMARK(openSearchFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(searchA)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(searchAResultsShown)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(searchAOffTheGuiThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(focusArtist)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    BenchSupport::Stages stages;
    stages.setUp = [] {
        VeskKit::setAnimationDurationScale(0.0);
        return readyLibrary() != nullptr;
    };
    stages.tearDown = [] {
        sharedLibrary->waitForQueuedWrites();
        sharedLibrary.reset();
    };
    return BenchSupport::runWidgetBenchmarks(argc, argv, stages);
}
