/*
 * Draws the browsing screens one after another and hands each to the caller's save function with a
 * file name. saveBrowsePictures() fills a small library, puts it in a copy of the window's
 * services and opens each screen in a block of its own, so that one is gone before the next is
 * made. Panes load through the event loop, so steps that depend on loaded rows first call
 * waitUntil(). View defaults are set along the way, which makes the order of the blocks matter.
 */
#include "Tolva/Pictures/BrowsePictures.h"

#include "Tolva/Browse/AddToPlaylistSheet.h"
#include "Tolva/Browse/Artist/ArtistPage.h"
#include "Tolva/Browse/BrowsePages.h"
#include "Tolva/Browse/CopyExternalPlaylistSheet.h"
#include "Tolva/Browse/DragPreview.h"
#include "Tolva/Browse/Grids/AlbumGridPane.h"
#include "Tolva/Browse/Grids/PlaylistGridPane.h"
#include "Tolva/Browse/Lists/LibraryListPane.h"
#include "Tolva/Browse/Lists/SectionProviders.h"
#include "Tolva/Browse/Lists/SongsPane.h"
#include "Tolva/Browse/Lists/TransfersList.h"
#include "Tolva/Browse/Lists/TypeAheadListView.h"
#include "Tolva/Browse/Search/SearchResultsPane.h"
#include "Tolva/Common/EntityTilesModel.h"
#include "Tolva/Common/LibraryEmptyStateView.h"
#include "Tolva/Common/WindowServices.h"
#include "Tolva/Window/MainWindow.h"

#include "TolvaCore/Library/Changes/LibraryMutations.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "TolvaKernel/LibraryDatabase/SongRecord.h"
#include "TolvaUI/Theme/Theme.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaModel/Entities/Artist.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QApplication>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QScrollBar>
#include <QListView>
#include <QLineEdit>
#include <QListWidget>

#include <functional>

#include <memory>

namespace Pictures {

using namespace Tolva;

namespace {

void saveSized(QWidget* widget, const QString& path, QSize size, const std::function<void(QWidget*, const QString&)>& save)
{
    // Drawn alone, outside the window that gives its panes the theme's palette.
    widget->setPalette(MainWindow::paletteFor(Theme::current(), QApplication::palette()));
    widget->setAutoFillBackground(true);
    widget->resize(size);
    // Qt lays a widget out when it is shown, so this has to come before the save. The widget stays
    // visible, and a later call only resizes it.
    widget->show();
    save(widget, path);
}

// Runs the event loop until the condition holds (a read landed), for at most ten seconds: reads queue
// behind those of the screens drawn before.
void waitUntil(const std::function<bool()>& condition)
{
    // A turn ends early when no events are pending, so the thousand turns of up to 10 ms are an
    // upper bound. Running out isn't reported: the caller goes on with whatever has loaded.
    for (int turn = 0; turn < 1000 && !condition(); ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Wide, and at the compact width.
void saveBoth(QWidget* widget, const QString& path, const std::function<void(QWidget*, const QString&)>& save)
{
    // Both pictures come from the same widget, so its selection and search text carry over from
    // the wide one to the compact one.
    saveSized(widget, path + QStringLiteral(".png"), QSize(900, 640), save);
    saveSized(widget, path + QStringLiteral("-compact.png"), QSize(390, 640), save);
}

// A library of its own, with album artists, genres, composers and years: the window's is too thin
// for these screens, and pictures drawn after these keep theirs unchanged.
std::shared_ptr<Library> browseLibrary()
{
    struct Row {
        const char* title;
        const char* artist;
        const char* album;
        const char* genre;
        int year;
    };
    // Later steps lean on these rows. The artist page waits for more than one album by The Dawn,
    // which has three here, and the search for "the" in the songs pane has to match some songs but
    // not all, as its wait ends early only when the row count changes.
    const Row rows[] = {{"Morning Light", "The Dawn", "Days", "Pop", 2019},         {"Evening Tide", "The Dawn", "Days", "Pop", 2019},
                        {"Low Sun", "The Dawn", "Nights", "Pop", 2021},             {"Northern Line", "The Dawn", "Nights", "Pop", 2021},
                        {"First Frost", "The Dawn", "Seasons", "Ambient", 2023},    {"Blue Monday", "New Order", "Power, Corruption & Lies", "Electronic", 1983},
                        {"Age of Consent", "New Order", "Power, Corruption & Lies", "Electronic", 1983},
                        {"Teardrop", "Massive Attack", "Mezzanine", "Trip Hop", 1998}, {"Angel", "Massive Attack", "Mezzanine", "Trip Hop", 1998},
                        {"Café del Mar", "Energy 52", "Café del Mar", "Trance", 1993}, {"Windowlicker", "Aphex Twin", "Windowlicker", "Electronic", 1999},
                        {"Ελπίδα", "Χορωδία", "Τραγούδια", "Folk", 2005},           {"Звезда", "Кино", "Звезда по имени Солнце", "Rock", 1989},
                        {"Aria", "Glenn Gould", "Goldberg Variations", "Classical", 1981}};
    std::vector<SongRecord> records;
    int index = 0;
    for (const Row& row : rows) {
        SongRecord record;
        record.id = QStringLiteral("browse-%1").arg(++index);
        record.assetURL = QStringLiteral("file:///music/") + record.id;
        // The literals hold Greek, Cyrillic and accented letters, which a Latin-1 conversion would
        // garble.
        record.title = QString::fromUtf8(row.title);
        record.artistName = QString::fromUtf8(row.artist);
        record.albumArtistName = record.artistName;
        record.albumTitle = QString::fromUtf8(row.album);
        record.genre = QString::fromUtf8(row.genre);
        record.yearReleased = row.year;
        // The index runs through the whole list, not per album: "Low Sun", the third row, is
        // browse-3 and track 3 although it opens its album.
        record.albumTrackNumber = index;
        // Fixed times one second apart give each song its own date and the same order on every
        // run; the third song gets 1,700,000,003.
        record.dateAdded = QDateTime::fromSecsSinceEpoch(1'700'000'000 + index, Qt::UTC);
        record.dateImported = record.dateAdded;
        records.push_back(record);
    }
    auto library = Library::makeForTesting();
    library->checkedWrite("pictureSongs", [&records](LibraryDatabase& database) { database.writes().saveSongRecords(records); });
    // The records went straight into the database, so the change is announced before
    // library->songs() is read for the playlist below.
    library->changes().noteChange(LibraryChangePayload::ChangeKind::fullRefresh);
    library->mutations().createUserPlaylist(QStringLiteral("Road Trip"), library->songs());
    // An empty playlist beside the full one. The playlist grid and the add-to-playlist sheet both
    // wait for two entries, so removing either would make them wait in vain.
    library->mutations().createUserPlaylist(QStringLiteral("Quiet Evenings"), {});
    return library;
}

} // namespace

void saveBrowsePictures(const QString& prefix, const WindowServices& windowServices, const std::function<void(QWidget*, const QString&)>& save)
{
    TOLVA_ASSERT_MAIN_THREAD();
    using VeskKitCore::Defaults;
    const auto library = browseLibrary();
    // A copy, so the window's own services keep their library.
    WindowServices services = windowServices;
    services.library = library;
    Defaults::setInteger(0, DefaultsKey::artworkSizeInLibrary());
    {
        AlbumGridPane grid(services);
        saveBoth(&grid, prefix + QStringLiteral("albums"), save);
        grid.chooseTileSize(AlbumGridPane::TileSize::small);
        saveSized(&grid, prefix + QStringLiteral("albums-small.png"), QSize(900, 640), save);
        grid.chooseTileSize(AlbumGridPane::TileSize::artStream);
        saveBoth(&grid, prefix + QStringLiteral("albums-coverflow"), save);
        grid.chooseTileSize(AlbumGridPane::TileSize::medium);
    }
    {
        // The grid in alphabetical groups, as the view menu's grouping sets it.
        Defaults::setInteger(0, DefaultsKey::albumGroupingInLibrary());
        // Built after the default is set and separately from the grid above, then waited on, since
        // the grouped model isn't there at once.
        AlbumGridPane grid(services);
        waitUntil([&] { return grid.model()->isGrouped(); });
        saveBoth(&grid, prefix + QStringLiteral("albums-grouped"), save);
        // Moved off the value this block set, so that the album screens below aren't drawn with
        // its grouping.
        Defaults::setInteger(1, DefaultsKey::albumGroupingInLibrary());
    }
    // The compact layout's section screens under their large titles; the grid scrolled, its title small on its pill.
    for (LibrarySection section : {LibrarySection::albums, LibrarySection::artists}) {
        // The pane comes back as a raw pointer and is owned here, so each section's pane is
        // destroyed before the next is made.
        std::unique_ptr<QWidget> root(BrowsePages::compactRootPane(section, services));
        saveSized(root.get(), prefix + QStringLiteral("compact-root-") + rawValue(section).toLower() + QStringLiteral(".png"), QSize(390, 640), save);
        // Only a pane with a tile grid of this name gets the extra picture; for others the lookup
        // gives null. The file name is fixed, so a second section with such a grid would overwrite
        // it.
        if (auto* scrolled = root->findChild<QAbstractScrollArea*>(QStringLiteral("albumGridTiles"))) {
            // A scroll bar clamps its value to its range, so 40 takes effect only once the tiles
            // are laid out and the maximum is large enough.
            waitUntil([&] { return scrolled->verticalScrollBar()->maximum() > 40; });
            scrolled->verticalScrollBar()->setValue(40);
            saveSized(root.get(), prefix + QStringLiteral("compact-root-albums-scrolled.png"), QSize(390, 640), save);
        }
    }
    for (LibrarySection section : {LibrarySection::artists, LibrarySection::playlists, LibrarySection::genres}) {
        LibraryListPane pane(BrowsePages::dataProvider(section, services.library), services);
        if (section == LibrarySection::artists)
            pane.list()->setCurrentIndex(pane.model()->index(1));
        saveBoth(&pane, prefix + rawValue(section).toLower(), save);
    }
    {
        SongsPane songs(services);
        const int all = static_cast<int>(library->songs().size());
        // The selection on the next line needs the rows in place; index 1 is the second song.
        waitUntil([&] { return songs.model()->rowCount() == all; });
        songs.list()->setCurrentIndex(songs.model()->index(1));
        saveBoth(&songs, prefix + QStringLiteral("songs-section"), save);
        songs.searchField()->setText(QStringLiteral("the"));
        // The field's text changes at once but the rows follow later, so a changed row count is
        // the sign that the search has landed.
        waitUntil([&] { return songs.model()->rowCount() != all; });
        saveBoth(&songs, prefix + QStringLiteral("songs-section-search"), save);
    }
    {
        // Made with empty album and song lists: only the name is given, and the albums waited for
        // below reach the page's model through the services.
        ArtistPage page(std::make_shared<Artist>(QStringLiteral("The Dawn"), AlbumList{}, SongList{}), services);
        saveBoth(&page, prefix + QStringLiteral("artist"), save);
        // The keyboard on the strip's second album.
        waitUntil([&] { return page.albumModel()->rowCount() > 1; });
        page.requestFocusAt(FocusPath{0, 1}, false);
        saveSized(&page, prefix + QStringLiteral("artist-album-focused.png"), QSize(900, 640), save);
    }
    {
        // The playlists as tiles in their groups, the second tile focused.
        PlaylistGridPane playlists(services);
        waitUntil([&] { return playlists.model()->rowCount() > 1; });
        // A tile's focus path depends on its group, so it is looked up from the flat row number.
        // When there is none, the picture is saved without the focus.
        if (const auto second = playlists.pathOf(1))
            playlists.requestFocusAt(*second, false);
        saveBoth(&playlists, prefix + QStringLiteral("playlist-grid"), save);
    }
    {
        SearchResultsPane search(services);
        search.search(QStringLiteral("the"));
        waitUntil([&] { return search.model()->rowCount() > 0; });
        saveBoth(&search, prefix + QStringLiteral("search-results"), save);
        // A section shown whole by its header's button, the header focused from the keyboard.
        for (int row = 0; row < search.model()->rowCount(); ++row)
            if (!search.model()->index(row).data(BrowseRoles::headerAction).toString().isEmpty()) {
                search.activateRow(row);
                search.list()->setFocus();
                // Stops at the first header with an action, because activating it changes the very
                // rows the loop walks.
                break;
            }
        saveBoth(&search, prefix + QStringLiteral("search-results-expanded"), save);
    }
    {
        AddToPlaylistSheet sheet(library->songs(), library, {});
        waitUntil([&] { return sheet.list()->count() >= 2; });
        // Row 0 can be activated only after the list has filled, hence the wait.
        sheet.activateRow(0);
        // The sheet is drawn at the size it gives itself, so there is no compact picture of it.
        saveSized(&sheet, prefix + QStringLiteral("add-to-playlist.png"), sheet.size(), save);
    }
    {
        QLabel card;
        card.setPixmap(DragPreview::make(QStringLiteral("Morning Light"), QStringLiteral("The Dawn \u2014 Days"), 3, 1.0));
        card.setAlignment(Qt::AlignCenter);
        // The 20 extra pixels leave a margin of 10 on each side of the centred preview.
        saveSized(&card, prefix + QStringLiteral("drag-preview.png"), QSize(DragPreview::width + 20, DragPreview::height + 20), save);
    }
    {
        // This platform has no system music library: the sheet as it opens here, empty.
        CopyExternalPlaylistSheet sheet(library, {}, true);
        // The header's text is the only sign that the sheet has settled, as there are no rows to
        // wait for.
        waitUntil([&] { return !sheet.header()->text().isEmpty(); });
        saveSized(&sheet, prefix + QStringLiteral("copy-external-playlist.png"), sheet.size(), save);
    }
    {
        // Files from a nearby device: one under way, one with its speed, one waiting, one done.
        TransfersList transfers([] {
            // The first pair is 12.4 of 31 million, or 40 percent, and the second 10 percent; the
            // last has equal figures, a finished file.
            return QHash<QString, Multipeer::FileProgress>{
                {QStringLiteral("01 Morning Light.flac"), {12'400'000, 31'000'000, false}},
                {QStringLiteral("02 A Very Long Title That Has To Be Cut Somewhere In Its Middle.flac"), {3'000'000, 30'000'000, false}},
                {QStringLiteral("03 Days.m4a"), Multipeer::FileProgress::makeStub()},
                {QStringLiteral("04 Evening.mp3"), {8'000'000, 8'000'000, false}}};
        });
        transfers.list()->setFocus();
        saveSized(&transfers, prefix + QStringLiteral("transfers.png"), transfers.size(), save);
    }
    {
        WindowServices none = services;
        // Taken from another copy, so only this pane goes without a library.
        none.library = {};
        LibraryListPane empty(std::make_shared<ArtistsTableDataProvider>(), none);
        saveSized(&empty, prefix + QStringLiteral("empty.png"), QSize(900, 640), save);
    }
    {
        // What a new library shows in place of its lists.
        LibraryEmptyStateView addMusic([] {});
        saveSized(&addMusic, prefix + QStringLiteral("empty-library.png"), QSize(900, 640), save);
    }
    // Writes may still be queued at this point, so they are finished before the local references
    // to the library are dropped.
    library->waitForQueuedWrites();
}

} // namespace Pictures
