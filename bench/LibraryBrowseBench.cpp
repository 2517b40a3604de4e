#include "Support/SyntheticLibrary.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/LibraryStateForTests.h"
#include "TolvaCore/Library/Presentation/IndexedCollation.h"

#include "TolvaKernel/LibraryDatabase/AlbumRow.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"

#include "VeskKitCore/Defaults/Defaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include "BenchMain.h"
#include "LibraryOpening.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

constexpr std::size_t songCount = 100'000;

// One library of synthetic songs on disk, made at first use and kept for every benchmark.
std::unique_ptr<QTemporaryDir> libraryFolder;
std::shared_ptr<Tolva::Library> sharedLibrary;

Tolva::Library& browseLibrary()
{
    if (!sharedLibrary) {
        libraryFolder = std::make_unique<QTemporaryDir>();
        const QString path = libraryFolder->filePath(QString::fromUtf8(Tolva::LibraryDatabase::fileName));
        sharedLibrary = Tolva::Library::makeForTesting({}, Tolva::LibraryDatabase::Location::onDisk(path));
        sharedLibrary->database()->writes().saveSongRecords(TestSupport::syntheticSongRecords(songCount));
        LibraryTesting::bumpEntityVersion(*sharedLibrary);
    }
    return *sharedLibrary;
}

void setAlbumSorting(qint64 sorting)
{
    VeskKitCore::Defaults::setInteger(sorting, Tolva::DefaultsKey::albumSortingInLibrary());
}

// Asks for the view at every iteration; `rows` counts what it holds. A view is built once per library
// version: with `afterChange` every iteration follows a change (the version moves, untimed), so each one
// reads and sections the rows; without, it is a screen asking again.
void measureView(benchmark::State& state, bool afterChange,
                 const std::function<Tolva::LibrarySectionedViews::ViewPtr()>& build)
{
    int rows = 0;
    for (auto _ : state) {
        if (afterChange) {
            state.PauseTiming();
            LibraryTesting::bumpEntityVersion(browseLibrary());
            state.ResumeTiming();
        }
        const auto view = build();
        if (!view || view->totalCount() == 0) {
            state.SkipWithError("no view");
            break;
        }
        rows = view->totalCount();
    }
    state.counters["rows"] = double(rows);
}

// The songs list of the library screen: one query of identifiers and sort texts, sectioned.
void sectionedSongs(benchmark::State& state)
{
    Tolva::Library& library = browseLibrary();
    measureView(state, state.range(0) != 0, [&] { return library.views().sectionedSongs(); });
}

// The albums list under the two orders that are sectioned from the database: 0 by title, 1 by artist.
void sectionedAlbums(benchmark::State& state)
{
    Tolva::Library& library = browseLibrary();
    setAlbumSorting(state.range(0));
    measureView(state, state.range(1) != 0, [&] { return library.views().sectionedAlbums(); });
    setAlbumSorting(0);
}

// For comparison: the statements alone, which the sectioned views run first.
void browseStatements(benchmark::State& state)
{
    const auto database = browseLibrary().database();
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0:
            benchmark::DoNotOptimize(database->browse().songSortKeys());
            break;
        case 1:
            benchmark::DoNotOptimize(database->browse().albumKeysSortedByTitle());
            break;
        default:
            benchmark::DoNotOptimize(database->browse().albumKeysWithArtist());
            break;
        }
    }
}

// For comparison: placing the song rows in their index sections, without the statement.
void sectionPlacement(benchmark::State& state)
{
    std::vector<QString> texts;
    for (const auto& key : browseLibrary().database()->browse().songSortKeys())
        texts.push_back(key.key);
    const auto collation = Tolva::IndexedCollation::current();
    for (auto _ : state) {
        int sum = 0;
        for (const QString& text : texts)
            sum += collation->sectionFor(text);
        benchmark::DoNotOptimize(sum);
    }
}

// The texts typed, keystroke by keystroke: one letter (a quarter of the titles), two, a common word, a
// word with a diacritic, a Greek word, and a text no title contains.
const std::array<const char*, 7> typedTexts = {"h", "ho", "hop", "love", "hoppí", "ήλιος", "xqz"};

// A screen's first page of found songs.
constexpr std::size_t songPage = 50;

struct SearchResults {
    Tolva::FoundSongs songs;
    Tolva::SongList shownSongs;
    Tolva::AlbumList albums;
    Tolva::ArtistList artists;
    std::size_t count() const { return songs.size() + albums.size() + artists.size(); }
};

// What the search screen reads for a keystroke: the songs found with the first page of them made, the
// albums and the artists.
SearchResults searchAll(Tolva::Library& library, const QString& text)
{
    SearchResults results{library.search().searchSongs(text), {}, {}, {}};
    results.shownSongs = results.songs.page(0, songPage);
    results.albums = library.search().searchAlbums(text);
    results.artists = library.search().searchArtists(text);
    return results;
}

// One keystroke of the library search screen: songs, albums and artists for the text typed so far,
// while the screen still shows (holds) the results of the text before the last letter. The song title
// index is prepared first, as the launch prepares it in the background.
void searchKeystroke(benchmark::State& state)
{
    Tolva::Library& library = browseLibrary();
    library.search().prepareSearch();
    const QString text = QString::fromUtf8(typedTexts[std::size_t(state.range(0))]);
    std::size_t found = 0;
    SearchResults shown;
    SearchResults answered;
    for (auto _ : state) {
        state.PauseTiming();
        answered = {};
        shown = searchAll(library, text.chopped(1));
        state.ResumeTiming();
        answered = searchAll(library, text);
        found = answered.count();
    }
    state.SetLabel(text.toStdString());
    state.counters["found"] = double(found);
}

// The same keystroke right after a change that names its songs (an edited title), before the
// background preparation has run: the search brings the index up to date itself.
void searchKeystrokeAfterChange(benchmark::State& state)
{
    Tolva::Library& library = browseLibrary();
    library.search().prepareSearch();
    const QString text = QString::fromUtf8(typedTexts[std::size_t(state.range(0))]);
    SearchResults answered;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        answered = {};
        BenchSupport::retitleOneSong(library, ++round);
        state.ResumeTiming();
        answered = searchAll(library, text);
    }
    state.SetLabel(text.toStdString());
}

// The keystroke after a change that does not say what it changed, stored as the library stores its
// changes: off the main thread, which reads the title index again before the change is announced.
void searchKeystrokeAfterUnnamedChange(benchmark::State& state)
{
    Tolva::Library& library = browseLibrary();
    library.search().prepareSearch();
    const QString text = QString::fromUtf8(typedTexts[std::size_t(state.range(0))]);
    SearchResults answered;
    for (auto _ : state) {
        state.PauseTiming();
        answered = {};
        std::thread([&library] { LibraryTesting::bumpEntityVersion(library); }).join();
        state.ResumeTiming();
        answered = searchAll(library, text);
    }
    state.SetLabel(text.toStdString());
}

// Preparing the song title index in the background after a change: the songs are held already.
void songSearchPreparation(benchmark::State& state)
{
    Tolva::Library& library = browseLibrary();
    library.search().prepareSearch();
    for (auto _ : state) {
        state.PauseTiming();
        LibraryTesting::bumpEntityVersion(library);
        state.ResumeTiming();
        library.search().prepareSearch();
    }
}

// The same at launch, when no song is built yet.
void songSearchPreparationAtLaunch(benchmark::State& state)
{
    browseLibrary();
    const QString path = libraryFolder->filePath(QString::fromUtf8(Tolva::LibraryDatabase::fileName));
    for (auto _ : state) {
        state.PauseTiming();
        auto library = Tolva::Library::makeForTesting({}, Tolva::LibraryDatabase::Location::onDisk(path));
        state.ResumeTiming();
        library->search().prepareSearch();
        state.PauseTiming();
        library.reset();
        state.ResumeTiming();
    }
}

// The in-memory half of a keystroke: albums and artists, whose names are folded once per library
// version. The first keystroke after a change pays for the folding (the `afterChange` argument).
void searchNames(benchmark::State& state)
{
    Tolva::Library& library = browseLibrary();
    const QString text = QStringLiteral("homo");
    for (auto _ : state) {
        if (state.range(0)) {
            state.PauseTiming();
            LibraryTesting::bumpEntityVersion(library);
            library.caches().cachedDatabaseAlbums();
            library.caches().cachedDatabaseArtists();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(library.search().searchAlbums(text).size() + library.search().searchArtists(text).size());
    }
}

// For comparison: the entity-based sections handed to nearby devices, rebuilt after every change.
void sortedAlbumSectionsAfterChange(benchmark::State& state)
{
    Tolva::Library& library = browseLibrary();
    setAlbumSorting(0);
    for (auto _ : state) {
        LibraryTesting::bumpEntityVersion(library);
        benchmark::DoNotOptimize(library.sections().sortedAlbumSections());
    }
}

// One album looked up by its key and one artist by name in a library object just made (nothing of it
// built or cached), as a song's row or a dynamic list asks for them: album_ms and artist_ms. `way` 0: the
// stored album rows answer for the album's title; 1: a write to one of its songs since they were
// brought up to date left the title waiting for their next refresh, as an import leaves the albums it
// adds; 2: for comparison, the whole album and artist lists built and searched, as every lookup not
// cached did before. The album is the middle song's (not a compilation), the artist its album artist.
void coldLookups(benchmark::State& state)
{
    Tolva::Library& library = browseLibrary();
    const QString path = libraryFolder->filePath(QString::fromUtf8(Tolva::LibraryDatabase::fileName));
    const auto records = TestSupport::syntheticSongRecords(songCount);
    auto chosen = std::find_if(records.begin() + std::ptrdiff_t(records.size() / 2), records.end(),
                               [](const Tolva::SongRecord& record) {
                                   return !record.isPartOfCompilation && record.albumTitle && record.albumArtistName;
                               });
    if (chosen == records.end()) {
        state.SkipWithError("no album to look up");
        return;
    }
    // A library object of its own brings the stored rows up to date once (as a launch's preparation does).
    Tolva::Library::makeForTesting({}, Tolva::LibraryDatabase::Location::onDisk(path))->search().prepareSearch();
    const int way = int(state.range(0));
    if (way == 1) {
        Tolva::SongRecord changed = *chosen;
        changed.yearReleased = changed.yearReleased.value_or(2000) + 1;
        library.database()->writes().saveSongRecords({changed});
    }
    const QString albumKey = Tolva::AlbumRow::key(*chosen->albumTitle, *chosen->albumArtistName);
    const QString artistName = *chosen->albumArtistName;
    const auto lookUpAlbum = [&](Tolva::Library& cold) -> Tolva::AlbumPtr {
        if (way != 2)
            return cold.lookups().albumForKey(albumKey);
        for (const Tolva::AlbumPtr& album : cold.caches().cachedDatabaseAlbums()) {
            if (album->title()
                && Tolva::AlbumRow::key(*album->title(), album->artistName().value_or(QString())) == albumKey)
                return album;
        }
        return nullptr;
    };
    const auto lookUpArtist = [&](Tolva::Library& cold) -> Tolva::ArtistPtr {
        if (way != 2)
            return cold.lookups().cachedArtistNamed(artistName);
        for (const Tolva::ArtistPtr& artist : cold.caches().cachedDatabaseArtists()) {
            if (artist->name() == artistName)
                return artist;
        }
        return nullptr;
    };
    double albumSeconds = 0;
    double artistSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto cold = Tolva::Library::makeForTesting({}, Tolva::LibraryDatabase::Location::onDisk(path));
        // The connection's first read (its opening) is not the lookup's.
        benchmark::DoNotOptimize(cold->lookups().songForId(QStringLiteral("none")));
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        const Tolva::AlbumPtr album = lookUpAlbum(*cold);
        albumSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        const Tolva::ArtistPtr artist = lookUpArtist(*cold);
        artistSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        if (!album || !artist)
            state.SkipWithError("the album or the artist was not found");
        cold.reset();
        state.ResumeTiming();
    }
    const double iterations = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["album_ms"] = albumSeconds * 1000.0 / iterations;
    state.counters["artist_ms"] = artistSeconds * 1000.0 / iterations;
}

BENCHMARK(sectionedSongs)->ArgName("afterChange")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(sectionedAlbums)->ArgNames({"order", "afterChange"})->ArgsProduct({{0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(browseStatements)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(sectionPlacement)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(searchKeystroke)->DenseRange(0, int(typedTexts.size()) - 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(searchKeystrokeAfterChange)->DenseRange(0, int(typedTexts.size()) - 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(searchKeystrokeAfterUnnamedChange)->Arg(0)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(songSearchPreparation)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(songSearchPreparationAtLaunch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(searchNames)->ArgName("afterChange")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(sortedAlbumSectionsAfterChange)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(coldLookups)->ArgName("way")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks(argc, argv, {.tearDown = [] {
                                           sharedLibrary.reset();
                                           libraryFolder.reset();
                                       }});
}
