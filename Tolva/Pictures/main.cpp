// Renders the main window in every built-in theme to PNG files, for review: the regular layout on the
// Songs list with a notice and the progress panel, the list narrowed by a search, a playlist selected,
// and the compact layout; the Get Info window for one song, several, a failed save and narrow; the player
// screens; the car screen; the desktop plug-in's settings window and up-next panel when it is built beside
// the program.
// TolvaPictures [output folder] (default "pictures").

#include "Tolva/App/SearchResultsPage.h"
#include "Tolva/App/WindowNotices.h"
#include "Tolva/Browse/BrowsePages.h"
#include "Tolva/Browse/Lists/LibraryListModel.h"
#include "Tolva/Browse/Lists/SongsPane.h"
#include "Tolva/Compact/WindowLayoutSwitch.h"
#include "Tolva/Detail/DetailPages.h"
#include "Tolva/Editor/EditorPages.h"
#include "Tolva/Nearby/NearbyPages.h"
#include "Tolva/Nearby/NearbySidebarPeers.h"
#include "Tolva/Pictures/BrowsePictures.h"
#include "Tolva/Pictures/CarPictures.h"
#include "Tolva/Pictures/DetailPictures.h"
#include "Tolva/Pictures/GetInfoPictures.h"
#include "Tolva/Pictures/PlayerPictures.h"
#include "Tolva/Pictures/PluginPictures.h"
#include "Tolva/Pictures/SettingsPictures.h"
#include "Tolva/Pictures/SyncPictures.h"
#include "Tolva/Pictures/WindowChromePictures.h"
#include "Tolva/Pictures/WindowLayoutPictures.h"
#include "Tolva/Pictures/WindowStatePictures.h"
#include "Tolva/Player/PlayerPages.h"
#include "Tolva/Window/MainWindow.h"
#include "Tolva/Window/ProgressPanel.h"
#include "Tolva/Window/RegularContentViewController.h"
#include "Tolva/Window/RegularLayoutController.h"
#include "Tolva/Window/SearchPresentation.h"
#include "Tolva/Common/SidebarPeers.h"
#include "Tolva/Window/SolidGlassView.h"
#include "TolvaUI/Pictures/PictureFolder.h"

#include "TolvaCore/Foundation/NoticeEvents.h"
#include "TolvaCore/Library/HeldLibraryAccess.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Metadata/MetadataWriter.h"
#include "TolvaCore/Nearby/Trust/PeerMenu.h"
#include "TolvaUI/Text/DisplayUtilities.h"
#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "TolvaKernel/LibraryDatabase/SongRecord.h"
#include "TolvaUI/Design/DesignConstants.h"
#include "TolvaUI/Theme/Theme.h"
#include "TolvaUI/Theme/ThemePropagation.h"

#include "VeskKit/Motion/Animator.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

using namespace Tolva;

namespace {

// Ten songs for the test library. Other steps lean on this table: the search for morning has to
// find exactly two rows, Morning Light and Morning Rain, and main waits for the full count of ten.
// The accented, Greek and Japanese texts call for more than plain ASCII, so the table is read as
// UTF-8.
std::vector<SongRecord> songRecords()
{
    const char* songs[][3] = {{"Morning Light", "The Dawn", "Days"},       {"Evening Tide", "The Dawn", "Days"},
                              {"Blue Monday", "New Order", "Power, Corruption & Lies"},
                              {"Age of Consent", "New Order", "Power, Corruption & Lies"},
                              {"Teardrop", "Massive Attack", "Mezzanine"}, {"Angel", "Massive Attack", "Mezzanine"},
                              {"Café del Mar", "Energy 52", "Café del Mar"}, {"Windowlicker", "Aphex Twin", "Windowlicker"},
                              {"Ελπίδα", "Χορωδία", "Τραγούδια"},            {"Morning Rain", "Kaze", "雨の朝"}};
    std::vector<SongRecord> records;
    int index = 0;
    for (const auto& song : songs) {
        SongRecord row;
        row.id = QStringLiteral("song-%1").arg(++index);
        row.assetURL = QStringLiteral("file:///music/") + row.id;
        row.title = QString::fromUtf8(song[0]);
        // index has already been raised for this row, so the lengths run from 173 for song-1 to
        // 380 for song-10.
        row.playbackDuration = 150 + 23 * index; // the player shows the time left
        row.artistName = QString::fromUtf8(song[1]);
        row.albumArtistName = row.artistName; // the Artists section lists album artists
        row.albumTitle = QString::fromUtf8(song[2]);
        // One fixed moment in UTC for every row, so the stored dates do not change with the day or
        // the time zone of the run.
        row.dateAdded = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        row.dateImported = row.dateAdded;
        records.push_back(row);
    }
    return records;
}

// Builds the content afresh on every call, as main puts it back whenever a page may have replaced
// it. Two keys are relied on elsewhere: user:Road Trip is selected for the playlist picture, and
// the device key for f1 opens the peer page.
SidebarContent sidebarContent()
{
    SidebarContent content;
    content.homeSymbol = QStringLiteral("house.fill");
    // The count becomes the row's subtitle and is not checked against the library: Road Trip
    // claims 1 song, Quiet Evenings 1234.
    const auto playlist = [&content](const QString& name, const QString& key, SidebarItem::PlaylistKind kind, long long songs) {
        content.playlists.push_back({.kind = SidebarItem::Kind::playlist, .title = name, .key = key, .playlistKind = kind,
                                     .subtitle = DisplayUtilities::songsString(songs), .symbol = QStringLiteral("icon-playlist")});
    };
    // The liked songs lead the smart playlists, the user's follow.
    playlist(QStringLiteral("Liked Songs"), QStringLiteral("smart:Liked Songs"), SidebarItem::PlaylistKind::liked, 3);
    playlist(QStringLiteral("Recently Added"), QStringLiteral("smart:Recently Added"), SidebarItem::PlaylistKind::smart, 10);
    playlist(QStringLiteral("Road Trip"), QStringLiteral("user:Road Trip"), SidebarItem::PlaylistKind::user, 1);
    playlist(QStringLiteral("Quiet Evenings with a Name Too Long for the Row"), QStringLiteral("user:Quiet Evenings"), SidebarItem::PlaylistKind::user, 1234);
    for (const char* name : {"Records", "Tapes from Home"})
        content.folderSources.push_back({.kind = SidebarItem::Kind::folderSource, .title = QString::fromUtf8(name), .key = QString::fromUtf8(name),
                                         .symbol = QStringLiteral("folder.fill")});
    // A trusted device whose name looks like markup: shown as the text it is.
    content.peers.push_back({.kind = SidebarItem::Kind::peer, .title = QStringLiteral("Kitchen <b>Speaker</b>"),
                             .key = SidebarPeers::key(QStringLiteral("f1")), .symbol = Multipeer::deviceSymbolName(QStringLiteral("Laptop"))});
    // Two utility lists under More.
    for (const char* name : {"History", "Lossless"})
        content.utilityLists.push_back({.kind = SidebarItem::Kind::utilityList, .title = QString::fromUtf8(name),
                                        .key = QStringLiteral("smart:") + QString::fromUtf8(name), .symbol = QStringLiteral("clock")});
    return content;
}

// The trusted device the sidebar shows, for the compact More page too; it cannot be reached.
class PicturePeers final : public SidebarPeerSource {
public:
    // The fingerprint has to match the f1 in sidebarContent, so that both describe one device.
    std::vector<Multipeer::Peer> listedPeers() const override
    {
        Multipeer::Peer peer;
        peer.displayName = QStringLiteral("Kitchen <b>Speaker</b>");
        peer.fingerprint = QStringLiteral("f1");
        return {peer};
    }
    void sendFiles(const QList<QUrl>&, const QString&) override {}
};

// Runs the event loop in two stages: for up to 2000 ms until done is true, then ten more passes
// with 5 ms between them for layout and painting that the last change set off. Events are handled
// before done is first asked, so one pass always happens. Reaching the limit is not reported; the
// caller simply goes on. With the default condition the whole two seconds are spent.
void settle(const std::function<bool()>& done = [] { return false; })
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 2000) {
        QApplication::processEvents();
        if (done())
            break;
        QThread::msleep(5);
    }
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
        QThread::msleep(5);
    }
}

// Also passed as the save callback to the Pictures functions, so filtering, waiting and reporting
// happen in one place. The widget needs to be alive just for the call. A failed write is named on
// stderr and the run goes on.
void save(QWidget* widget, const QString& path)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // TOLVA_PICTURES_ONLY names a part of the files wanted ("compact", "-black-"): the others are not drawn.
    static const QString only = qEnvironmentVariable("TOLVA_PICTURES_ONLY");
    // Tested before settle, so an unwanted picture costs no wait. The match is on the file name
    // alone: with compact, the files compact.png, compact-pull.png and compact-more.png are drawn,
    // whatever the output folder is called.
    if (!only.isEmpty() && !QFileInfo(path).fileName().contains(only))
        return;
    settle();
    if (!widget->grab().save(path))
        QTextStream(stderr) << "could not write " << path << "\n";
    else
        QTextStream(stdout) << path << "\n";
}

} // namespace

// Order matters throughout: the environment is set before QApplication reads it, the library and
// the page factories are ready before the window is built, and that window is then shared by all
// four themes. Each pass of the theme loop therefore has to leave the window, the search and the
// sidebar fit for the next.
int main(int argc, char** argv)
{
    // A platform already chosen in the environment wins; otherwise no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings and the library of a home of its own: the user's are never read or written.
    QTemporaryDir home;
    // Each variable gets a folder named after itself, such as XDG_CACHE_HOME inside the temporary
    // home. The home is declared before the application and the library, so it is removed after
    // those locals are gone.
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(variable, (home.path() + QLatin1Char('/') + QString::fromLatin1(variable)).toLocal8Bit());
    QApplication app(argc, argv);
    const QString folder = Pictures::outputFolder(app, QStringLiteral("Renders Tolva's main window in every theme to PNG files."));
    // With no duration, transitions end at once and no grab catches one half way.
    VeskKit::setAnimationDurationScale(0.0);
    Theme::setTintColor(Constants::defaultTintColor());
    installThemePropagation();

    auto library = Library::makeForTesting();
    // As the launch: archived songs and playlists reach this library.
    LibraryAccess::install(std::make_shared<HeldLibraryAccess>(LibraryHolder::of(library)));
    const auto records = songRecords();
    library->checkedWrite("pictureSongs", [&records](LibraryDatabase& database) { database.writes().saveSongRecords(records); });
    // The rows were written straight to the database, so the change is announced here as a full
    // refresh.
    library->changes().noteChange(LibraryChangePayload::ChangeKind::fullRefresh);

    WindowServices services;
    services.library = library;
    services.metadataWriter = std::make_shared<MetadataWriter>();
    // The window as the program makes it: every part's pages.
    auto pages = std::make_shared<PageFactories>();
    installBrowsePages(*pages);
    installDetailPages(*pages);
    installEditorPages(*pages);
    installPlayerPages(*pages);
    // The source hands back a null manager, so the nearby pages have no live session behind them.
    installNearbyPages(*pages, std::make_shared<NearbySidebarPeers>([] { return std::shared_ptr<Multipeer::MultipeerManager>(); }));
    pages->searchResults = &makeSearchResultsPage;
    services.pages = pages;
    services.peers = std::make_shared<PicturePeers>();
    MainWindow window(services, {});
    // Declared after the window and before notices, so that notices, which is given parts of both,
    // is destroyed first.
    NoticeEvents noticeEvents;
    Notices::install(&noticeEvents);
    const WindowNotices notices(*window.noticeStack(), noticeEvents, nullptr, nullptr);
    window.resize(1100, 720);
    window.show();
    RegularContentViewController* content = window.regularLayout()->content();
    // A first start opens on Artists; the pictures begin in Songs.
    content->select(RegularContentViewController::songsKey);
    // The songs pane may not exist yet, so it is tested before its model is asked for the ten
    // rows.
    settle([&] { return content->songsPane() && content->songsPane()->model()->rowCount() == static_cast<int>(records.size()); });
    content->sidebarModel()->setContent(sidebarContent());
    Notices::post({Notice::Kind::importIncomplete, QStringLiteral("1 file could not be imported."), QStringLiteral("broken.flac: not an audio file")});
    window.regularLayout()->progressDisplay()->show(ProgressEvent::libraryUpdate(), true);
    window.regularLayout()->progressDisplay()->setProgress(0.6);

    for (const Theme& theme : {Theme::BuiltIn::lightGray(), Theme::BuiltIn::white(), Theme::BuiltIn::darkGray(), Theme::BuiltIn::black()}) {
        Theme::setCurrent(theme);
        const QString name = folder + QStringLiteral("/window-%1-").arg(theme.identifier);
        // Without a forced class the window is free to choose its own layout again.
        window.layoutSwitch()->setForcedSizeClass(std::nullopt);
        // The pages of the theme before may have made the sidebar read the library's own playlists.
        content->sidebarModel()->setContent(sidebarContent());
        content->select(RegularContentViewController::songsKey);
        // Fetched anew in each pass, because the pictures of the theme before may have replaced
        // the page.
        QListView* songs = content->songsPane()->list();
        songs->selectionModel()->setCurrentIndex(songs->model()->index(2, 0), QItemSelectionModel::ClearAndSelect);
        save(&window, name + QStringLiteral("songs.png"));
        // The keyboard in the sidebar: its row wears the ring.
        window.activateWindow();
        content->sidebar()->setFocus(Qt::TabFocusReason);
        save(&window, name + QStringLiteral("sidebar-focus.png"));
        songs->setFocus();
        content->songsPane()->searchField()->setText(QStringLiteral("morning"));
        // Filtering may finish later than the text change, so the count is awaited: two of the ten
        // titles hold the word.
        settle([&] { return content->songsPane()->model()->rowCount() == 2; });
        save(&window, name + QStringLiteral("search.png"));
        content->songsPane()->searchField()->clear();
        // The full list has to be back before the overlay opens over it.
        settle([&] { return content->songsPane()->model()->rowCount() == static_cast<int>(records.size()); });
        window.search()->present();
        save(&window, name + QStringLiteral("search-empty.png"));
        // Typed as key events, one letter at a time, so the field sees input as from a keyboard.
        // The key code is 0 and the text alone carries the letter.
        for (const QChar letter : QStringLiteral("mo")) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(letter));
            QApplication::sendEvent(window.search()->searchField(), &press);
        }
        // Results make the card taller than the bare search bar, which is the sign that they have
        // arrived.
        settle([&] { return window.search()->card()->height() > SearchPresentation::barHeight; });
        save(&window, name + QStringLiteral("search-overlay.png"));
        window.search()->dismiss();
        content->select(QStringLiteral("user:Road Trip"));
        save(&window, name + QStringLiteral("playlist.png"));
        window.resize(MainWindow::minimumWindowSize.width(), 720);
        window.layoutSwitch()->setForcedSizeClass(LibraryUI::SizeClass::compact);
        save(&window, name + QStringLiteral("compact.png"));
        // Half way through a pull past the top of the list.
        window.search()->setPullProgress(0.5);
        save(&window, name + QStringLiteral("compact-pull.png"));
        window.search()->cancelPull();
        // Just the size goes back here; saveWindowStatePictures clears the forced compact class
        // before it touches the window.
        window.resize(1100, 720);
        Pictures::saveWindowStatePictures(window, name, save);
        // The peer picture selects the f1 row, so the sample sidebar is put back first.
        content->sidebarModel()->setContent(sidebarContent());
        Pictures::saveWindowLayoutPictures(window, name, save);
        Pictures::saveWindowChromePictures(name, save);
        Pictures::saveGetInfoPictures(name, save);
        Pictures::savePlayerPictures(name, library, save);
        Pictures::saveDetailPictures(name, save);
        Pictures::saveBrowsePictures(name, services, save);
        Pictures::saveSettingsPictures(name, save);
        Pictures::saveSyncPictures(name, save);
        Pictures::saveCarPictures(name, library, save);
        Pictures::savePluginPictures(name, save);
    }
    window.layoutSwitch()->setForcedSizeClass(std::nullopt);
    // Queued writes still need the database, and the temporary home goes when main returns, so
    // they are finished first.
    library->waitForQueuedWrites();
    return 0;
}
