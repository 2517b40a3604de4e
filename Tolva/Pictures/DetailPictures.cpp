/*
 * Builds a small made-up music collection and saves pictures of the pages that show it: album,
 * playlist, folder, connected folder, home, album strip and small views. The pages get a context
 * whose artwork is drawn on the spot and whose background work runs at once, so most content is in
 * place when `save` is called. Where rows still arrive through the event queue, the queue is
 * emptied first. The pages share one fixture and some are changed between pictures, so view modes
 * and sizes are set again before the next picture depends on them.
 */
#include "Tolva/Pictures/DetailPictures.h"

#include "Tolva/Common/NearbyLibraryDevice.h"
#include "Tolva/Common/RemoteSongRows.h"
#include "Tolva/Common/SystemMenuActions.h"
#include "Tolva/Detail/Album/AlbumPage.h"
#include "Tolva/Detail/Album/HorizontalAlbumGrid.h"
#include "Tolva/Detail/DetailSongList.h"
#include "Tolva/Detail/DetailSongsModel.h"
#include "Tolva/Detail/Folder/FolderPage.h"
#include "Tolva/Detail/Folder/FolderSourcePage.h"
#include "Tolva/Detail/Folder/FolderSourceRows.h"
#include "Tolva/Detail/Home/HomePage.h"
#include "Tolva/Detail/Home/HomeSectionsBuilder.h"
#include "Tolva/Detail/Playlist/PlaylistPage.h"

#include "TolvaCore/Playlists/UserPlaylist.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaUI/Cells/ArtworkProvider.h"
#include "TolvaUI/Cells/ProgressSource.h"
#include "TolvaUI/Views/MarqueeLabel.h"
#include "TolvaUI/Views/MiniPlayerView.h"
#include "TolvaUI/Views/ThemeVariantOptionView.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

using namespace Tolva;

namespace Pictures {

namespace {

// Artwork drawn from the entity's name: a gradient of two colours and a large initial.
class DrawnArtwork final : public ArtworkProvider {
public:
    static QImage cover(const QString& name)
    {
        // The remainder is taken before the cast, so the hue is 0 to 359 and never negative. The
        // second colour wraps round the circle: hue 300 is paired with (300 + 70) % 360 = 10.
        // Equal names give equal covers within a run.
        const auto seed = static_cast<int>(qHash(name) % 360);
        QImage image(400, 400, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 400, 400);
        gradient.setColorAt(0, QColor::fromHsv(seed, 150, 220));
        gradient.setColorAt(1, QColor::fromHsv((seed + 70) % 360, 200, 120));
        painter.fillRect(image.rect(), gradient);
        painter.setPen(QColor(255, 255, 255, 200));
        QFont font = painter.font();
        font.setPixelSize(180);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(image.rect(), Qt::AlignCenter, name.left(1));
        return image;
    }
    // Calls the completion before returning, so there is nothing pending to hand back and the
    // result is null. No entity gives an empty image; an entity without a name is drawn with a
    // question mark.
    std::unique_ptr<PendingArtwork> requestArtwork(const MediaEntityPtr& entity, const QSizeF&, Completion completion) override
    {
        if (!entity)
            completion({});
        else
            completion(cover(entity->name().value_or(QStringLiteral("?"))));
        return nullptr;
    }
};

// Eight songs of one artist and three of another, with an album for each artist and a playlist
// that mixes both. The members hold shared pointers, so albums, artists and playlist refer to the
// same song objects, and a mark set on a song belongs to it wherever it is listed.
struct Fixture {
    SongList days;
    SongList rain;
    AlbumPtr daysAlbum;
    AlbumPtr rainAlbum;
    ArtistPtr dawn;
    ArtistPtr kaze;
    std::shared_ptr<UserPlaylist> playlist;

    Fixture()
    {
        const char* dayTitles[] = {"Morning Light", "Evening Tide", "Noon Haze", "Dusk Walk", "A Very Long Title That Keeps Going Past The Edge",
                                   "Night Bus", "Second Wind", "Early Frost"};
        int track = 0;
        for (const char* title : dayTitles)
            days.push_back(song(title, "The Dawn", "Days", ++track));
        // Index 3 is "Dusk Walk" and index 5 "Night Bus". The one favourite agrees with the count
        // of 1 that FixtureHome::likedSongCount() gives.
        days[3]->setFavorite(true);
        days[5]->setSkipWhenShuffling(true);
        // Numbering starts again for the second album, so its songs are tracks 1 to 3. The number
        // is also part of the file path that song() makes.
        track = 0;
        for (const char* title : {"雨の朝", "Drizzle", "Puddles"})
            rain.push_back(song(title, "Kaze", "Rain", ++track));
        daysAlbum = std::make_shared<Album>(QStringLiteral("Days"), QStringLiteral("The Dawn"), days, false, 8, 2019);
        rainAlbum = std::make_shared<Album>(QStringLiteral("Rain"), QStringLiteral("Kaze"), rain, false, 3, std::nullopt);
        dawn = std::make_shared<Artist>(QStringLiteral("The Dawn"), AlbumList{daysAlbum}, days);
        kaze = std::make_shared<Artist>(QStringLiteral("Kaze"), AlbumList{rainAlbum}, rain);
        // days[0] stands both first and last, so the six rows hold five different songs and a row
        // cannot be told by its song alone.
        playlist = std::make_shared<UserPlaylist>(QStringLiteral("Road Trip"),
                                                  SongList{days[0], rain[1], days[4], rain[0], days[2], days[0]});
    }

    static SongPtr song(const char* title, const char* artist, const char* album, int track)
    {
        Song::Parameters parameters;
        // "Drizzle", track 2 of "Rain", becomes /music/Rain/2.flac. The third song of "Days" ends
        // in 3.flac, the name under which PictureDevice reports a transfer, so a change to this
        // pattern has to be made there too.
        parameters.assetUrl = QUrl::fromLocalFile(QStringLiteral("/music/%1/%2.flac").arg(QString::fromUtf8(album)).arg(track));
        parameters.title = QString::fromUtf8(title);
        parameters.artistName = QString::fromUtf8(artist);
        parameters.albumArtistName = QString::fromUtf8(artist);
        parameters.albumTitle = QString::fromUtf8(album);
        parameters.albumTrackNumber = track;
        // Gives the songs different lengths: track 1 has 150 + 23 = 173, track 8 has 150 + 184 =
        // 334.
        parameters.playbackDuration = 150 + 23 * track;
        return std::make_shared<Song>(parameters);
    }
};

// The home screen's questions answered from the fixture.
class FixtureHome final : public HomeLibrary {
public:
    explicit FixtureHome(const Fixture& fixture) : fixture_(fixture) {}
    // The answers below are fixed as well, so the fingerprint has no change to report.
    std::uint64_t changeFingerprint() const override { return 1; }
    bool isEmpty() const override { return false; }
    qint64 likedSongCount() const override { return 1; }
    SongList likedSongs() const override { return {}; }
    qint64 shuffleableSongCount() const override { return 11; }
    qint64 totalAlbumCount() const override { return 2; }
    // The number passed to this and the next four methods is ignored; they return at most two
    // entries whatever is asked for.
    ArtistList topArtistsByPlayCount(int) const override { return {}; }
    ArtistList topArtistsByLikedSongCount(int) const override { return {fixture_.dawn}; }
    ArtistList topArtistsBySongCount(int) const override { return {fixture_.dawn, fixture_.kaze}; }
    ArtistList randomArtists(int) const override { return {fixture_.kaze, fixture_.dawn}; }
    AlbumList randomAlbums(int) const override { return {fixture_.rainAlbum, fixture_.daysAlbum}; }
    PlaylistList smartAndUserPlaylists() const override { return {fixture_.playlist}; }
    AlbumList favoriteAlbums() const override { return {fixture_.daysAlbum}; }
    AlbumList recentlyAddedAlbums() const override { return {fixture_.rainAlbum, fixture_.daysAlbum}; }
    AlbumList mostPlayedAlbums() const override { return {fixture_.daysAlbum}; }
    AlbumList allAlbums() const override { return {fixture_.daysAlbum, fixture_.rainAlbum}; }

private:
    // A reference, not a copy: the fixture has to outlive this object and whatever page holds it.
    // saveDetailPictures() declares its fixture first, so it is destroyed last.
    const Fixture& fixture_;
};

// Makes the context the pages share. The push route captures `pushed` by reference, so the vector
// has to outlive the context, its copies and the pages made with them.
DetailContext pictureContext(std::vector<std::unique_ptr<QWidget>>& pushed)
{
    DetailContext context;
    context.actions = std::make_shared<SystemMenuActions>(WindowServices{});
    context.artwork = std::make_shared<DrawnArtwork>();
    // Work runs inside the call that hands it over, so its result does not depend on a worker
    // thread finishing before the picture is taken.
    context.inBackground = [](std::function<void()> work) { work(); };
    // A pushed page is not shown; the vector takes ownership and deletes it when it goes out of
    // scope.
    context.window.routes.push = [&pushed](QWidget* page) { pushed.emplace_back(page); };
    return context;
}

// A nearby device whose library is browsed: one of its files on its way, half come.
class PictureDevice final : public NearbyLibraryDevice {
public:
    // The map is public so that PictureDevice can fill it in its constructor. Callers of
    // fileProgress() get a copy of the map, but the progress objects in it are shared.
    class Transfers final : public ProgressSource {
    public:
        std::map<QString, TransferProgressPtr> fileProgress() const override { return files; }
        std::map<QString, TransferProgressPtr> files;
    };

    PictureDevice()
    {
        auto half = std::make_shared<TransferProgress>();
        half->setFractionCompleted(0.5);
        // The key is the last part of the song's path, here that of the third song of "Days". A
        // song whose file name is not in the map has no transfer running.
        transfers_->files.emplace(QStringLiteral("3.flac"), half);
    }
    // Accepts the request and does nothing more, so no progress entry appears for a row that was
    // asked for and it does not move on to a transfer.
    bool requestFiles(const QList<QUrl>&) override { return true; }
    std::shared_ptr<const ProgressSource> progress() const override { return transfers_; }
    std::shared_ptr<ArtworkProvider> artwork() const override { return artwork_; }

private:
    std::shared_ptr<Transfers> transfers_ = std::make_shared<Transfers>();
    std::shared_ptr<ArtworkProvider> artwork_ = std::make_shared<DrawnArtwork>();
};

// A page wide and at the compact width.
void saveBoth(QWidget* page, const QString& path, const std::function<void(QWidget*, const QString&)>& save)
{
    // The page is left at the compact width afterwards, so a caller that takes another wide
    // picture has to resize it again.
    page->resize(1100, 720);
    page->show();
    save(page, path + QStringLiteral(".png"));
    page->resize(420, 720);
    save(page, path + QStringLiteral("-compact.png"));
}

// Gives a bare widget the theme's content background. Both steps are needed: the palette holds the
// colour, and autoFillBackground has Qt paint it before the children are drawn.
void colourStrip(QWidget* page)
{
    page->setAutoFillBackground(true);
    QPalette colours = page->palette();
    colours.setColor(QPalette::Window, Theme::current().colors.contentBackground);
    page->setPalette(colours);
}

// Lays out a mini player and four theme cards in one row. The row has no parent, so the caller
// owns it and deletes the views along with it.
QWidget* smallViews()
{
    auto* row = new QWidget;
    colourStrip(row);
    auto* layout = new QHBoxLayout(row);
    auto* mini = new MiniPlayerView(row);
    mini->titleLabel()->setText(QStringLiteral("A Very Long Title That Keeps Going Past The Edge"));
    mini->subtitleLabel()->setText(QStringLiteral("The Dawn — Days"));
    mini->setArtwork(DrawnArtwork::cover(QStringLiteral("Days")));
    mini->setFixedWidth(320);
    layout->addWidget(mini);
    for (const Theme& theme : {Theme::BuiltIn::lightGray(), Theme::BuiltIn::white(), Theme::BuiltIn::darkGray(), Theme::BuiltIn::black()}) {
        auto* card = new ThemeVariantOptionView(row);
        card->setTheme(theme);
        card->label()->setText(theme.localizedTitle);
        // At most the card of the theme in use is marked; if the current theme is none of these
        // four, no card is.
        card->setSelected(theme.identifier == Theme::current().identifier);
        card->applyTheme();
        card->setFixedSize(96, 72);
        layout->addWidget(card);
    }
    layout->addStretch(1);
    row->resize(900, 100);
    return row;
}

// A connected folder with two folders and three files, one of them already in the library; and a
// connected folder whose disk is gone.
void saveFolderSourcePictures(const QString& prefix, DetailContext context,
                              const std::function<void(QWidget*, const QString&)>& save)
{
    // The directory and whatever is left in it are removed when this goes out of scope. The music
    // lies one level down, so that folder can be deleted on its own later while `place` still
    // exists.
    QTemporaryDir place;
    const QString root = place.path() + QStringLiteral("/Shared Music");
    for (const char* file : {"Dawn Chorus.mp3", "Evening.flac", "Notes.txt", "Live/Opening.mp3", "Live/Encore.mp3", "Demos/Sketch.m4a"}) {
        const QString path = root + u'/' + QString::fromUtf8(file);
        // Opening a file for writing does not create its folders. For "Live/Opening.mp3" this
        // makes both the root and "Live"; for a folder that exists already it changes nothing.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile written(path);
        if (written.open(QIODevice::WriteOnly))
            written.write("tune");
    }
    // The library's song has the name and the size of the "Dawn Chorus.mp3" written above, whose
    // content "tune" is 4 bytes long, though it lies in another folder. Change the text or the
    // name and the two no longer agree.
    Song::Parameters held;
    held.assetUrl = QUrl::fromLocalFile(QStringLiteral("/library/Dawn Chorus.mp3"));
    held.fileSize = 4;
    // The context came in by value, so replacing its callbacks here leaves the caller's context as
    // it was.
    context.libraryFiles = [song = std::make_shared<Song>(held)] { return SongList{song}; };
    // Work runs at once until the walk of a pull, which is left running to show its row's waiting button.
    auto working = std::make_shared<bool>(true);
    // Work handed over while the flag is false is dropped, not kept for later. The flag is held by
    // shared pointer, so a copy of this callback sees the same value as the code below.
    context.inBackground = [working](std::function<void()> work) {
        if (*working)
            work();
    };
    // If no source can be made from the folder, none of the three states is pictured.
    if (const std::optional<FolderSource> source = FolderSource::make(root)) {
        FolderSourcePage page(*source, context);
        page.list()->setCurrentIndex(page.model()->index(2));
        saveBoth(&page, prefix + QStringLiteral("folder-source"), save);
        *working = false;
        page.pullRow(0);
        // saveBoth() left the page 420 wide; this brings it back to the wide layout.
        page.resize(1100, 720);
        save(&page, prefix + QStringLiteral("folder-source-walking.png"));
        *working = true;
        // The folder goes while the page is still open on it, and refresh() then has the page look
        // again. The flag is on again by now, so work that refresh() hands over is run and not
        // dropped.
        QDir(root).removeRecursively();
        page.refresh();
        page.resize(1100, 720);
        save(&page, prefix + QStringLiteral("folder-source-missing.png"));
    }
}

} // namespace

void saveDetailPictures(const QString& prefix, const std::function<void(QWidget*, const QString&)>& save)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const Fixture fixture;
    // Declared before the context and the pages, so it is destroyed after them; the push route
    // holds a reference to it.
    std::vector<std::unique_ptr<QWidget>> pushed;
    const DetailContext context = pictureContext(pushed);

    QWidget albumWindow;
    auto* album = new AlbumPage(fixture.daysAlbum, context, &albumWindow);
    auto* albumLayout = new QHBoxLayout(&albumWindow);
    // Without margins the page fills the window exactly, so the widths that saveBoth() gives the
    // window are those the page is laid out for.
    albumLayout->setContentsMargins(0, 0, 0, 0);
    albumLayout->addWidget(album);
    album->list()->setCurrentIndex(album->model()->index(2));
    saveBoth(&albumWindow, prefix + QStringLiteral("album"), save);
    albumWindow.resize(1100, 720);
    album->openArtworkViewer();
    save(&albumWindow, prefix + QStringLiteral("artwork-viewer.png"));
    if (album->viewer())
        album->viewer()->close();

    // The same album on a nearby device: the first song is here already, the third on its way, the
    // fifth asked for, the last one a song the device cannot send.
    SongList theirs;
    // Makes new song objects from the fixture's values. The favourite and skip marks are not among
    // the parameters copied, so the device's songs do not carry them.
    for (std::size_t index = 0; index < fixture.days.size(); ++index) {
        Song::Parameters parameters;
        const SongPtr& ours = fixture.days[index];
        // The other songs keep the fixture's path, so the third still ends in 3.flac and matches
        // the device's running transfer. Only index 7, the last of eight, gets the other kind of
        // address.
        parameters.assetUrl = index + 1 == fixture.days.size() ? QUrl(QStringLiteral("ipod-library://item/item.m4a?id=8")) : ours->assetUrl();
        parameters.title = ours->title();
        parameters.artistName = ours->artistName();
        parameters.albumArtistName = ours->albumArtistName();
        parameters.albumTitle = ours->albumTitle();
        parameters.albumTrackNumber = ours->albumTrackNumber();
        parameters.playbackDuration = ours->playbackDuration();
        theirs.push_back(std::make_shared<Song>(parameters));
    }
    // A copy: the device and the fingerprints added here stay out of the context used for the
    // pages further down.
    DetailContext nearby = context;
    nearby.nearby = std::make_shared<PictureDevice>();
    // Holds the fingerprint of the first song alone, so that is the one song found to be in the
    // library. The lambda keeps its own pointer to the song.
    nearby.libraryFingerprints = [first = theirs.front()] { return QSet<QString>{RemoteSongRows::fingerprint(*first)}; };
    AlbumPage nearbyAlbum(std::make_shared<Album>(QStringLiteral("Days"), QStringLiteral("The Dawn"), theirs, false, 8, 2019), nearby);
    // The rows arrive through the GUI thread's queue before one of them can be asked for.
    QCoreApplication::processEvents();
    // Rows count from zero, so 4 is the fifth song. It has neither a fingerprint in the library
    // nor a transfer under way, so its state comes from this request.
    nearbyAlbum.downloadRow(4);
    saveBoth(&nearbyAlbum, prefix + QStringLiteral("album-nearby"), save);
    // The device's songs as one of its playlists: checked, waiting and on their way as on the album.
    PlaylistPage nearbyPlaylist(std::make_shared<UserPlaylist>(QStringLiteral("Their Mix"), theirs), nearby);
    // This page has its own model, whose rows arrive through the queue as well; emptying it for
    // the album page did not fill this one.
    QCoreApplication::processEvents();
    nearbyPlaylist.downloadRow(4);
    saveBoth(&nearbyPlaylist, prefix + QStringLiteral("playlist-nearby"), save);

    PlaylistPage playlist(fixture.playlist, context);
    saveBoth(&playlist, prefix + QStringLiteral("playlist"), save);
    playlist.resize(1100, 720);
    // Selection mode is switched on before rows are selected. Rows 1 and 3 are the playlist's two
    // songs from "Rain", with an unselected row between them.
    playlist.setSelecting(true);
    for (const int row : {1, 3})
        playlist.list()->selectionModel()->select(playlist.model()->index(row), QItemSelectionModel::Select);
    save(&playlist, prefix + QStringLiteral("playlist-selecting.png"));
    playlist.setSelecting(false);
    // The view mode is stored in the playlist, not in the page, so the page shows it after
    // reload(). It is set back to 0 below because the home page gets the same playlist object.
    fixture.playlist->setViewMode(1);
    playlist.reload();
    save(&playlist, prefix + QStringLiteral("playlist-albums.png"));
    fixture.playlist->setViewMode(0);

    const auto empty = std::make_shared<UserPlaylist>(QStringLiteral("Empty"), SongList{});
    PlaylistPage emptyPage(empty, context);
    emptyPage.resize(1100, 720);
    emptyPage.show();
    save(&emptyPage, prefix + QStringLiteral("playlist-empty.png"));

    // The root has no name and holds two folders and one loose song. That song, days[0], is also
    // in the "Days" folder, so it appears at both levels.
    FolderNode root{QString(), QString(), {FolderNode{QStringLiteral("Days"), QStringLiteral("Days"), {}, fixture.days, true},
                                           FolderNode{QStringLiteral("Rain"), QStringLiteral("Rain"), {}, fixture.rain, true}},
                    {fixture.days[0]}, true};
    FolderPage folder(root, true, {}, context);
    saveBoth(&folder, prefix + QStringLiteral("folder"), save);

    saveFolderSourcePictures(prefix, context, save);

    HomePage home(std::make_shared<FixtureHome>(fixture), context);
    saveBoth(&home, prefix + QStringLiteral("home"), save);

    // An artist's album strip: five albums in pages of two by two, on the page's background.
    QWidget stripPage;
    colourStrip(&stripPage);
    auto* strip = new HorizontalAlbumGrid(context, &stripPage);
    AlbumList albums{fixture.daysAlbum, fixture.rainAlbum};
    // The three added albums reuse the songs of "Days"; what sets them apart in the strip is the
    // title, from which the cover is drawn too. With five albums and four to a page, the last one
    // falls on a second page.
    for (const char* title : {"Nights", "Tides", "Embers"})
        albums.push_back(std::make_shared<Album>(QString::fromUtf8(title), QStringLiteral("The Dawn"), fixture.days, false, 8, 2020));
    // Width and albums are set before gridHeight() is read, since the height is taken from the
    // filled grid. The page is 20 taller than the strip, which starts at 10, so 10 stays free
    // above and below it.
    strip->setReferenceWidth(900);
    strip->setAlbums(albums);
    stripPage.resize(900, strip->gridHeight() + 20);
    strip->setGeometry(0, 10, 900, strip->gridHeight());
    stripPage.show();
    save(&stripPage, prefix + QStringLiteral("album-strip.png"));

    // smallViews() returns a widget without a parent, so it is owned here.
    std::unique_ptr<QWidget> small(smallViews());
    small->show();
    save(small.get(), prefix + QStringLiteral("mini-player-and-themes.png"));
}

} // namespace Pictures
