#include "Support/SyntheticLibrary.h"

#include "Tolva/Browse/Artist/ArtistPage.h"
#include "Tolva/Browse/Grids/AlbumGridModel.h"
#include "Tolva/Browse/Grids/AlbumGridPane.h"
#include "Tolva/Browse/Grids/CoverFlowView.h"
#include "Tolva/Browse/Lists/LibraryListPane.h"
#include "Tolva/Browse/Lists/SectionProviders.h"
#include "Tolva/Browse/Lists/SongsPane.h"
#include "Tolva/Browse/Search/SearchResults.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/LibraryStateForTests.h"
#include "TolvaCore/Library/Presentation/LibraryBrowsing.h"
#include "TolvaCore/Library/Presentation/Sorting.h"
#include "TolvaCore/Library/Reading/LibraryReadCaches.h"
#include "TolvaCore/Library/Reading/LibrarySearch.h"
#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "TolvaModel/Entities/Artist.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/BackgroundRelease.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace {

using namespace Tolva;

constexpr std::size_t songCount = 100'000;
constexpr int artistSongCount = 5'000;
const QSize screen(1440, 900);

std::unique_ptr<QTemporaryDir> libraryFolder;
std::shared_ptr<Library> sharedLibrary;
// One album's songs as stored, moved to another album and back by the search benchmark.
std::vector<SongRecord> movableRecords;

// 100,000 synthetic songs (about 10,000 albums) and one artist of 5,000 songs, on disk, made once.
Library& browseLibrary()
{
    if (!sharedLibrary) {
        libraryFolder = std::make_unique<QTemporaryDir>();
        const QString path = libraryFolder->filePath(QString::fromUtf8(LibraryDatabase::fileName));
        sharedLibrary = Library::makeForTesting({}, LibraryDatabase::Location::onDisk(path));
        auto records = TestSupport::syntheticSongRecords(songCount - artistSongCount);
        for (int i = 0; i < artistSongCount; ++i) {
            SongRecord record = records[static_cast<std::size_t>(i)];
            record.id = QStringLiteral("prolific/%1").arg(i);
            record.assetURL = QStringLiteral("file:///music/") + record.id;
            record.artistName = QStringLiteral("Prolific");
            record.albumArtistName = QStringLiteral("Prolific");
            record.albumTitle = QStringLiteral("Volume %1").arg(i / 12);
            records.push_back(record);
            if (i < 12)
                movableRecords.push_back(record);
        }
        sharedLibrary->database()->writes().saveSongRecords(records);
        LibraryTesting::bumpEntityVersion(*sharedLibrary);
    }
    return *sharedLibrary;
}

WindowServices benchServices()
{
    WindowServices services;
    services.library = sharedLibrary;
    // The read runs at once here; its result still comes back through the GUI thread's queue.
    services.inBackground = [](std::function<void()> work) { work(); };
    return services;
}

void waitFor(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 60'000)
        QCoreApplication::processEvents();
}

// One frame of the widget as the window would paint it.
void paintFrame(QWidget& widget, QImage& target)
{
    QPainter painter(&target);
    widget.render(&painter);
}

// From making the Songs section to its first frame: the read, the rows and one paint; the first opening
// after a change of the library (0), which builds the list of identifiers, and the next ones (1).
void songsListOpens(benchmark::State& state)
{
    browseLibrary();
    const WindowServices services = benchServices();
    QImage frame(screen, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        if (state.range(0) == 0) {
            state.PauseTiming();
            LibraryTesting::bumpEntityVersion(browseLibrary());
            state.ResumeTiming();
        }
        SongsPane pane(services);
        pane.resize(screen);
        waitFor([&] { return pane.model()->rowCount() > 0; });
        paintFrame(pane, frame);
        state.counters["rows"] = pane.model()->rowCount();
    }
}

// Each frame of a scroll through the Songs list, a screenful at a time.
void songsListScrollFrame(benchmark::State& state)
{
    browseLibrary();
    LibraryListPane pane(std::make_shared<SongsTableDataProvider>(), benchServices());
    pane.resize(screen);
    pane.show();
    waitFor([&] { return pane.model()->rowCount() > 0; });
    QImage frame(screen, QImage::Format_ARGB32_Premultiplied);
    QScrollBar* bar = pane.list()->verticalScrollBar();
    for (auto _ : state) {
        bar->setValue(bar->value() + bar->pageStep() >= bar->maximum() ? 0 : bar->value() + bar->pageStep());
        paintFrame(*pane.list()->viewport(), frame);
    }
}

// What a library change costs the GUI thread: installing the read content and restoring the selection.
void songsListUpdateOnGuiThread(benchmark::State& state)
{
    browseLibrary();
    LibraryListPane pane(std::make_shared<SongsTableDataProvider>(), benchServices());
    pane.resize(screen);
    waitFor([&] { return pane.model()->rowCount() > 0; });
    pane.list()->setCurrentIndex(pane.model()->index(5000));
    const SongsTableDataProvider reader;
    for (auto _ : state) {
        state.PauseTiming();
        LibraryTesting::bumpEntityVersion(browseLibrary());
        ProviderContent content = reader.load(browseLibrary().browsing());
        state.ResumeTiming();
        pane.model()->setContent(std::move(content));
    }
}

// A view with strings of its own, as a list holds one read before the last change: its rows are
// blocks of their own to free.
std::shared_ptr<const SectionedLibraryView> separateCopy(const SectionedLibraryView& view)
{
    const auto copied = [](const std::vector<QStringList>& sections) {
        std::vector<QStringList> copies;
        for (const QStringList& section : sections) {
            QStringList& copy = copies.emplace_back();
            copy.reserve(section.size());
            for (const QString& text : section)
                copy << QString(text.constData(), text.size());
        }
        return copies;
    };
    return std::make_shared<const SectionedLibraryView>(view.sectionTitles(), copied(view.sectionIDs()),
                                                        copied(view.sectionCollationStrings()), view.materialise(),
                                                        view.sectionRows());
}

// The Songs section's view built after a change: alone (0); while the list lets go of the view it
// showed (1); and while that view is freed on the background queue at once (2), as lists let go of
// theirs before builds held such frees back.
void songsSectionBuild(benchmark::State& state)
{
    browseLibrary();
    std::size_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::shared_ptr<const SectionedLibraryView> previous = separateCopy(*browseLibrary().browsing().sectionedViewFor(LibrarySection::songs));
        LibraryTesting::bumpEntityVersion(browseLibrary());
        state.ResumeTiming();
        if (state.range(0) == 1)
            VeskKitCore::releaseInBackground(std::move(previous));
        else if (state.range(0) == 2)
            VeskKitCore::inBackground([previous = std::move(previous)]() mutable { previous.reset(); });
        rows = static_cast<std::size_t>(browseLibrary().browsing().sectionedViewFor(LibrarySection::songs)->totalCount());
        state.PauseTiming();
        previous.reset();
        VeskKitCore::waitForBackgroundWork();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
}

// The album grid's first build, off the GUI thread: every album, sorted and deduplicated.
void albumGridBuild(benchmark::State& state)
{
    browseLibrary();
    VeskKitCore::Defaults::setInteger(0, DefaultsKey::albumSortingInLibrary());
    std::size_t tiles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        LibraryTesting::bumpEntityVersion(browseLibrary());
        state.ResumeTiming();
        tiles = AlbumGridModel::deduplicated(Sorting::sortedAlbumsWithSections(browseLibrary().albums()).first).size();
    }
    state.counters["tiles"] = double(tiles);
}

// Each frame of the album grid scrolling (0) and of the cover flow moving one cover (1).
void albumGridFrame(benchmark::State& state)
{
    browseLibrary();
    VeskKitCore::Defaults::setInteger(state.range(0) ? 2 : 0, DefaultsKey::artworkSizeInLibrary());
    AlbumGridPane pane(benchServices());
    pane.resize(screen);
    pane.show();
    waitFor([&] { return pane.model()->rowCount() > 0; });
    QImage frame(screen, QImage::Format_ARGB32_Premultiplied);
    QAbstractScrollArea* area = state.range(0) ? static_cast<QAbstractScrollArea*>(pane.coverFlow()) : pane.grid();
    QScrollBar* bar = area->verticalScrollBar();
    const int step = state.range(0) ? bar->singleStep() : bar->pageStep();
    for (auto _ : state) {
        bar->setValue(bar->value() + step >= bar->maximum() ? 0 : bar->value() + step);
        paintFrame(*area->viewport(), frame);
    }
    state.counters["tiles"] = pane.model()->rowCount();
    VeskKitCore::Defaults::setInteger(0, DefaultsKey::artworkSizeInLibrary());
}

// Every other song of one album moves to a new album (back again on the next call), stored and announced
// as a change of their rows.
void moveSongsBetweenAlbums()
{
    QSet<QString> moved;
    for (std::size_t i = 0; i < movableRecords.size(); i += 2) {
        SongRecord& record = movableRecords[i];
        record.albumTitle = record.albumTitle == QStringLiteral("Volume 0") ? QStringLiteral("Volume 0 (Bonus)") : QStringLiteral("Volume 0");
        moved.insert(record.id);
    }
    browseLibrary().database()->writes().saveSongRecords(movableRecords);
    LibraryTesting::bumpEntityVersion(browseLibrary(), LibraryEntityCache::Change::rows(moved));
}

// The search's song groups brought to the library's version after a change: a song liked (0) or an album's
// songs moved to another album (1). The rest of that first search reads the albums and artists lists.
void searchGroupsAfterChange(benchmark::State& state)
{
    SearchSongGroupsCache groups;
    groups.groups(browseLibrary());
    const QString liked = movableRecords.front().id;
    std::size_t songs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (state.range(0) == 0)
            LibraryTesting::bumpEntityVersion(browseLibrary(), LibraryEntityCache::Change::userData({liked}));
        else
            moveSongsBetweenAlbums();
        state.ResumeTiming();
        songs = groups.groups(browseLibrary())->size();
    }
    state.counters["songs"] = double(songs);
}

// A search for one letter, built whole as the worker builds it: the first keystroke with nothing read
// yet (0), the next ones at the same library version (1), the first after a change of one song (2), and
// the first after an album's songs moved to another album (3).
void searchOneLetter(benchmark::State& state)
{
    browseLibrary().search().prepareSearch();
    auto groups = std::make_unique<SearchSongGroupsCache>();
    groups->groups(browseLibrary());
    // What the first keystroke of a version reads once: the artists' counts.
    browseLibrary().caches().artistCounts();
    const QString changed = browseLibrary().search().searchSongs(QStringLiteral("a")).identifiers().front();
    std::size_t songs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (state.range(0) == 0)
            groups = std::make_unique<SearchSongGroupsCache>();
        if (state.range(0) == 2) {
            // A song liked: its row is named, nothing of it moves.
            LibraryTesting::bumpEntityVersion(browseLibrary(), LibraryEntityCache::Change::userData({changed}));
            browseLibrary().caches().artistCounts();
        }
        if (state.range(0) == 3) {
            moveSongsBetweenAlbums();
            browseLibrary().caches().artistCounts();
        }
        state.ResumeTiming();
        const auto sections = SearchResults::build(QStringLiteral("a"), SearchResults::search(browseLibrary(), QStringLiteral("a"), groups.get()));
        for (const auto& section : sections)
            if (section.kind == LibrarySection::songs)
                songs = section.songs.size();
    }
    state.counters["songs"] = double(songs);
}

// From making the page of an artist of 5,000 songs to its first frame.
void artistPageOpens(benchmark::State& state)
{
    browseLibrary();
    QImage frame(screen, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        ArtistPage page(std::make_shared<Artist>(QStringLiteral("Prolific"), AlbumList{}, SongList{}), benchServices());
        page.resize(screen);
        waitFor([&] { return page.songs()->model()->rowCount() > 0; });
        paintFrame(page, frame);
        state.counters["songs"] = page.songs()->model()->rowCount();
    }
}

BENCHMARK(songsListOpens)->ArgName("sameVersion")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(songsListScrollFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
// A fixed count: each iteration reads the whole list untimed, which the runner would otherwise repeat
// hundreds of times to fill its minimum time with the millisecond it measures.
BENCHMARK(songsListUpdateOnGuiThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(songsSectionBuild)->ArgName("release")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(albumGridBuild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(albumGridFrame)->ArgName("coverFlow")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(searchOneLetter)->ArgName("read")->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(searchGroupsAfterChange)->ArgName("moved")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(artistPageOpens)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runWidgetBenchmarks(argc, argv, {.tearDown = [] {
                                                     sharedLibrary.reset();
                                                     libraryFolder.reset();
                                                     movableRecords.clear();
                                                 }});
}
