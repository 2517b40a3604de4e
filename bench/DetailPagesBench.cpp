/*
 * Times the album, playlist, home and folder pages, along with the menus, section building, folder
 * listing and file index that can be measured without a whole page. A page benchmark prepares its
 * data first, then makes, sizes and grabs a page in each iteration; the album, playlist, home and
 * connected-folder ones also give the event loop a turn before the grab. The shared context runs
 * background jobs at once on the calling thread, so that single turn is enough to deliver what
 * they queued. Songs come from one cache keyed by size, so the benchmarks work on the same song
 * objects.
 */
#include "Tolva/Common/LibraryMenus.h"
#include "Tolva/Common/SystemMenuActions.h"
#include "Tolva/Detail/Album/AlbumPage.h"
#include "Tolva/Detail/DetailSongList.h"
#include "Tolva/Detail/DetailSongsModel.h"
#include "Tolva/Detail/Folder/FolderPage.h"
#include "Tolva/Detail/Folder/FolderSourceListing.h"
#include "Tolva/Detail/Folder/FolderSourcePage.h"
#include "Tolva/Detail/Folder/FolderSourceRows.h"
#include "Tolva/Detail/Home/HomePage.h"
#include "Tolva/Detail/Home/HomeSectionsBuilder.h"
#include "Tolva/Detail/Playlist/PlaylistPage.h"

#include "TolvaCore/Library/Presentation/FolderTreeBuilder.h"
#include "TolvaCore/Playlists/UserPlaylist.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaUI/Cells/ArtworkProvider.h"
#include "VeskKitCoreUI/MenuConversion.h"

#include "Support/SyntheticLibrary.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace Tolva;

namespace {

// Songs of a real-sized library, made once per size.
const SongList& songs(std::size_t count)
{
    // A std::map keeps references to its entries valid when other sizes are added, so a caller may
    // hold one list while another is being made.
    static std::map<std::size_t, SongList> made;
    auto& list = made[count];
    // An empty list means that this size has not been made yet; later calls skip the loop and
    // return the same songs.
    if (list.empty())
        for (const SongRecord& record : TestSupport::syntheticSongRecords(count)) {
            Song::Parameters parameters;
            parameters.assetUrl = QUrl(record.assetURL);
            parameters.title = record.title;
            parameters.artistName = record.artistName;
            parameters.albumArtistName = record.albumArtistName;
            parameters.albumTitle = record.albumTitle;
            parameters.albumTrackNumber = static_cast<int>(record.albumTrackNumber);
            parameters.playbackDuration = record.playbackDuration;
            auto song = std::make_shared<Song>(parameters);
            // Read before the song is added, so play counts run 0 to 6 and start over: the seventh
            // song gets 6, the eighth 0. Sums and rankings by play count then have something to
            // work on.
            song->setPlayCount(static_cast<qint64>(list.size() % 7));
            list.push_back(std::move(song));
        }
    return list;
}

// Everything a page hands a worker runs at once; the GUI thread's turn follows.
DetailContext benchContext()
{
    DetailContext context;
    context.actions = std::make_shared<SystemMenuActions>(WindowServices{});
    context.artwork = std::make_shared<PlaceholderArtworkProvider>();
    context.inBackground = [](std::function<void()> work) { work(); };
    // The route is handed the page to own, and there is no window here to keep it, so it is
    // deleted at once instead of leaking.
    context.window.routes.push = [](QWidget* page) { delete page; };
    return context;
}

// Handles the events already waiting and returns without waiting for new ones. That suffices
// because inBackground has finished its job by the time it returns, leaving at most a queued
// result.
void turn()
{
    QCoreApplication::processEvents();
}

void openAlbumPage(benchmark::State& state)
{
    const SongList& all = songs(30);
    const auto album = std::make_shared<Album>(QStringLiteral("Album"), QStringLiteral("Artist"), all, false, 30, 2001);
    const DetailContext context = benchContext();
    for (auto _ : state) {
        AlbumPage page(album, context);
        page.resize(1440, 900);
        turn();
        // grab() lays out and paints the page into a pixmap without showing it, so the first paint
        // is part of the time.
        benchmark::DoNotOptimize(page.grab());
    }
}
BENCHMARK(openAlbumPage)->Unit(benchmark::kMillisecond);

// The playlist is made once, outside the loop; each iteration pays for a new page over the same
// songs, its first turn, its paint and its destruction.
void openPlaylistPage(benchmark::State& state)
{
    const auto playlist = std::make_shared<UserPlaylist>(QStringLiteral("Big"), songs(static_cast<std::size_t>(state.range(0))));
    const DetailContext context = benchContext();
    for (auto _ : state) {
        PlaylistPage page(playlist, context);
        page.resize(1440, 900);
        turn();
        benchmark::DoNotOptimize(page.grab());
    }
}
BENCHMARK(openPlaylistPage)->Arg(10'000)->Unit(benchmark::kMillisecond);

// One frame of scrolling: the list moves a wheel step (or a page) and repaints what is in view.
void scrollPlaylist(benchmark::State& state)
{
    const auto playlist = std::make_shared<UserPlaylist>(QStringLiteral("Big"), songs(10'000));
    PlaylistPage page(playlist, benchContext());
    page.resize(1440, 900);
    // The page is shown and given a turn before the loop, so that the list has its rows and the
    // scroll bar its range when scrolling starts.
    page.show();
    turn();
    QScrollBar* bar = page.list()->verticalScrollBar();
    QImage frame(page.list()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Wraps to near the top on passing the end: with a maximum of 1,000, a value of 990 and a
        // step of 132, the next value is 1,122 % 1,000 = 122. The lower bound of 1 prevents a
        // division by zero when the whole list fits.
        bar->setValue((bar->value() + static_cast<int>(state.range(0))) % std::max(1, bar->maximum()));
        // Only the viewport is drawn, so the rest of the page adds nothing to the frame.
        page.list()->viewport()->render(&frame);
    }
}
// 132 units are three rows of 44; 900 is the full height given to the page.
BENCHMARK(scrollPlaylist)->Arg(3 * 44)->Arg(900)->Unit(benchmark::kMillisecond);

// The menu of the playlist as a whole: the request names the playlist as its entity and sets
// nothing else. Each iteration builds the menu description, converts it and destroys the result.
void playlistMenu(benchmark::State& state)
{
    const auto playlist = std::make_shared<UserPlaylist>(QStringLiteral("Big"), songs(10'000));
    const LibraryMenus menus(std::make_shared<SystemMenuActions>(WindowServices{}));
    for (auto _ : state) {
        MenuRequest request;
        request.entity = playlist;
        // The QMenu has no other owner here, so the unique_ptr frees it, within the timed
        // iteration.
        std::unique_ptr<QMenu> shown(VeskKitCore::uiMenu(*menus.songMenu(request)));
        benchmark::DoNotOptimize(shown.get());
    }
}
BENCHMARK(playlistMenu)->Unit(benchmark::kMillisecond);

// A song row's menu on that playlist, built and made a QMenu as it opens.
void playlistSongMenu(benchmark::State& state)
{
    const auto playlist = std::make_shared<UserPlaylist>(QStringLiteral("Big"), songs(10'000));
    PlaylistPage page(playlist, benchContext());
    // Lets the page take in its rows before the menu of row 5,000, in the middle of the list, is
    // asked for.
    turn();
    for (auto _ : state) {
        std::unique_ptr<QMenu> shown(VeskKitCore::uiMenu(*page.rowMenu(5'000)));
        benchmark::DoNotOptimize(shown.get());
    }
}
BENCHMARK(playlistSongMenu)->Unit(benchmark::kMillisecond);

// The home screen's library: 50,000 songs in artists and albums, 300 playlists of 200 songs.
class BenchHome final : public HomeLibrary {
public:
    BenchHome()
    {
        // Everything is grouped here once, so the queries below only copy out of finished lists
        // and the benchmarks time the home screen, not the library's own reading.
        const SongList& all = songs(50'000);
        for (const AlbumPtr& album : LibraryMenus::albumsOf(all))
            albums_.push_back(album);
        std::map<QString, SongList> byArtist;
        // Songs without an artist are gathered under the empty name, and the map leaves the
        // artists in name order.
        for (const SongPtr& song : all)
            byArtist[song->artistName().value_or(QString())].push_back(song);
        for (auto& [name, list] : byArtist)
            artists_.push_back(std::make_shared<Artist>(name, AlbumList{}, list));
        // Each playlist starts 100 songs after the one before and holds 200, so neighbours share
        // half their songs. The last covers songs 29,900 to 30,099, well within the 50,000.
        // Reading every playlist through visits 60,000 entries.
        for (int index = 0; index < 300; ++index)
            playlists_.push_back(std::make_shared<Playlist>(QStringLiteral("List %1").arg(index),
                                                            SongList(all.begin() + index * 100, all.begin() + index * 100 + 200)));
    }
    // A constant, as this library does not change once built.
    std::uint64_t changeFingerprint() const override { return 1; }
    bool isEmpty() const override { return false; }
    qint64 likedSongCount() const override { return 10; }
    SongList likedSongs() const override { return {}; }
    qint64 shuffleableSongCount() const override { return 50'000; }
    qint64 totalAlbumCount() const override { return static_cast<qint64>(albums_.size()); }
    // The rankings and the random picks all return the head of the same list. No sorting or chance
    // enters the time, and every iteration gets the same artists and albums.
    ArtistList topArtistsByPlayCount(int limit) const override { return first(artists_, limit); }
    ArtistList topArtistsByLikedSongCount(int limit) const override { return first(artists_, limit); }
    ArtistList topArtistsBySongCount(int limit) const override { return first(artists_, limit); }
    ArtistList randomArtists(int limit) const override { return first(artists_, limit); }
    AlbumList randomAlbums(int limit) const override { return first(albums_, limit); }
    PlaylistList smartAndUserPlaylists() const override { return playlists_; }
    AlbumList favoriteAlbums() const override { return first(albums_, 40); }
    AlbumList recentlyAddedAlbums() const override { return first(albums_, 40); }
    AlbumList mostPlayedAlbums() const override { return first(albums_, 40); }
    AlbumList allAlbums() const override { return albums_; }

private:
    template <typename List>
    static List first(const List& list, int limit)
    {
        // The limit is capped at the list's size: asking for 40 of 25 returns all 25, and an empty
        // list returns an empty one. The limit must not be negative.
        return List(list.begin(), list.begin() + std::min<std::ptrdiff_t>(limit, static_cast<std::ptrdiff_t>(list.size())));
    }
    ArtistList artists_;
    AlbumList albums_;
    PlaylistList playlists_;
};

void buildHomeSections(benchmark::State& state)
{
    const auto library = std::make_shared<BenchHome>();
    for (auto _ : state)
        benchmark::DoNotOptimize(HomeSectionsBuilder(library, {state.range(0) == 1, false}, {}).build());
}
// Artists, then playlists (which sum the play counts of every song of every playlist).
BENCHMARK(buildHomeSections)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The whole home page, from construction to its picture; buildHomeSections times the building of
// the sections without the page.
void showHome(benchmark::State& state)
{
    const auto library = std::make_shared<BenchHome>();
    const DetailContext context = benchContext();
    for (auto _ : state) {
        HomePage page(library, context);
        page.resize(1440, 900);
        turn();
        benchmark::DoNotOptimize(page.grab());
    }
}
BENCHMARK(showHome)->Unit(benchmark::kMillisecond);

// Builds the folder tree and the page in every iteration. Set against folderPage, which reuses one
// tree, the difference shows what building the tree costs.
void folderView(benchmark::State& state)
{
    const SongList& all = songs(50'000);
    const DetailContext context = benchContext();
    for (auto _ : state) {
        FolderNode root = FolderTreeBuilder::buildTree(all, QUrl::fromLocalFile(QStringLiteral("/music")));
        // The tree is not needed again in this iteration, so it is moved into the page.
        FolderPage page(std::move(root), true, {}, context);
        page.resize(1440, 900);
        benchmark::DoNotOptimize(page.grab());
    }
}
BENCHMARK(folderView)->Unit(benchmark::kMillisecond);

// The page alone, on a tree built once.
void folderPage(benchmark::State& state)
{
    const FolderNode root = FolderTreeBuilder::buildTree(songs(50'000), QUrl::fromLocalFile(QStringLiteral("/music")));
    const DetailContext context = benchContext();
    for (auto _ : state) {
        // The tree must serve the next iteration as well, so it is const and passed without a
        // move.
        FolderPage page(root, true, {}, context);
        page.resize(1440, 900);
        benchmark::DoNotOptimize(page.grab());
    }
}
BENCHMARK(folderPage)->Unit(benchmark::kMillisecond);

// A connected folder of 10,000 audio files in one folder.
class TenThousandFiles {
public:
    TenThousandFiles()
    {
        // Opening a file for writing does not create missing directories, so the folder has to
        // exist first.
        QDir().mkpath(root());
        // Opening for writing is enough to create an empty file, and the temporary QFile closes it
        // at the end of the statement. Numbers are padded to five digits, as in "00007 Song.mp3",
        // so name order is also number order.
        for (int file = 0; file < 10'000; ++file)
            QFile(root() + QStringLiteral("/%1 Song.mp3").arg(file, 5, 10, QLatin1Char('0'))).open(QIODevice::WriteOnly);
    }
    QString root() const { return place_.path() + QStringLiteral("/Source"); }

private:
    // Owns the files on disk: they are deleted when this object is destroyed, so it must outlive
    // whatever lists them.
    QTemporaryDir place_;
};

// The listing alone, and the library's 50,000 files made ready to check against.
void listTenThousandFiles(benchmark::State& state)
{
    const TenThousandFiles files;
    for (auto _ : state)
        benchmark::DoNotOptimize(FolderSourceListing::list(files.root(), files.root(), QStringLiteral("Source"), 2));
}
BENCHMARK(listTenThousandFiles)->Unit(benchmark::kMillisecond);

// Builds the index afresh from the same 50,000 songs in each iteration, so its cost can be read
// apart from that of the page.
void indexLibraryFiles(benchmark::State& state)
{
    const SongList& all = songs(50'000);
    for (auto _ : state)
        benchmark::DoNotOptimize(LibraryFileIndex(QDir::tempPath(), {}, all));
}
BENCHMARK(indexLibraryFiles)->Unit(benchmark::kMillisecond);

// The page of that folder, listed and checked against the library's 50,000 songs, and shown.
void folderSourceListing(benchmark::State& state)
{
    // Declared first, so the folder is still on disk when the pages and the source made from it
    // are destroyed.
    const TenThousandFiles files;
    const std::optional<FolderSource> source = FolderSource::make(files.root());
    DetailContext context = benchContext();
    // Returns the list by value: each call copies the cached list, while the songs in it stay
    // shared.
    context.libraryFiles = [] { return songs(50'000); };
    for (auto _ : state) {
        FolderSourcePage page(*source, context);
        page.resize(1440, 900);
        turn();
        benchmark::DoNotOptimize(page.grab());
        // The listing must have arrived within the single turn. A page with any other number of
        // rows is reported as an error, so that the time of an empty or partly filled page is not
        // taken for a result.
        if (page.model()->rowCount() != 10'000)
            state.SkipWithError("the folder was not listed");
    }
}
BENCHMARK(folderSourceListing)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // No tear-down is needed for the songs: their cache is a function static and lasts until the
    // process ends.
    return BenchSupport::runWidgetBenchmarks(argc, argv);
}
