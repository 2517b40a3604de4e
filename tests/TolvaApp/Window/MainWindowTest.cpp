// The main window keeps its minimum size and switches between the regular and compact layouts with their pages.
#include "Tolva/App/WindowNotices.h"
#include "Tolva/Browse/Lists/SongsPane.h"
#include "Tolva/Compact/CompactContentViewController.h"
#include "Tolva/Compact/CompactLibraryBar.h"
#include "Tolva/Compact/CompactScreens.h"
#include "Tolva/Compact/CompactTabIndicator.h"
#include "Tolva/Compact/CompactTabPage.h"
#include "Tolva/Compact/CompactTolvaController.h"
#include "Tolva/Compact/WindowLayoutSwitch.h"
#include "Tolva/Shell/MenuActions.h"
#include "Tolva/Window/FloatingBarShadow.h"
#include "Tolva/Window/MainWindow.h"
#include "Tolva/Window/PlayerBar.h"
#include "Tolva/Window/RegularContentViewController.h"
#include "Tolva/Window/RegularLayoutController.h"
#include "Tolva/Common/SidebarPeers.h"

#include "TolvaCore/Foundation/Notices.h"
#include "TolvaCore/Nearby/NearbyEvents.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Playlist.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaCore/Shell/ApplicationConstants.h"
#include "VeskKit/Paging/PagedContainerViewController.h"
#include "VeskKit/Pane/PaneNavigationController.h"
#include "VeskKitCore/Defaults/Defaults.h"
#include "TolvaUI/Views/ContextualMessage.h"
#include "TolvaUI/Views/NoticeStack.h"

#include "Support/HeardNotices.h"
#include "Support/TemporaryHome.h"
#include "Support/VirtualTime.h"
#include "TolvaCore/Shell/MenuCommandPrinting.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace Tolva;

// Drives a real MainWindow through resizing, forced size classes, menu commands, opened entities
// and player events, then checks which layout, page, banner or badge results. Each test fills the
// fixture's services first and builds the window from them afterwards, because page factories,
// peers and event sources are given to the window at construction. Time is virtual, so a test runs
// pending work or advances the clock before it looks at anything that arrives later. Compact tests
// go through compactTabs(), which shows the window wide and then forces the compact class. The
// last tests check the floating bar's margins and shadow, first as plain calculations and then in
// a laid out window.
class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest()
    {
        // Background work runs inside the call that asks for it, so its result is there as soon as
        // the call returns and no test has to wait for a thread.
        services.inBackground = [](std::function<void()> work) { work(); };
        // Commands the window hands on to its services are only recorded, in order of arrival.
        services.perform = [this](MenuCommand command) { performed.push_back(command); };
    }

    // The window shown wide, then held at the compact size class; its compact tab row.
    CompactTabIndicator* compactTabs(MainWindow& window)
    {
        window.resize(1100, 720);
        window.show();
        // The forced class wins over the width: the window stays 1100 wide and still shows the
        // compact layout.
        window.layoutSwitch()->setForcedSizeClass(LibraryUI::SizeClass::compact);
        time.runPending();
        CompactTolvaController* compact = window.layoutSwitch()->compactController();
        // A null result means the compact layout was not made. Callers assert on it first, so the
        // test stops there instead of following a null pointer.
        return compact ? compact->libraryRootController()->bottomNavBar()->tabIndicator() : nullptr;
    }

    // Windows are locals of the test bodies, so they are destroyed before any of these members.
    // The callbacks in services, which capture the fixture, therefore stay valid for a window's
    // whole life.
    TestSupport::TemporaryHome home;
    TestSupport::VirtualTime time;
    TestSupport::HeardNotices heard;
    WindowServices services;
    std::vector<MenuCommand> performed;
};

TEST_F(MainWindowTest, NeverNarrowerThanTheMinimumAndShowsTheRegularLayoutWhenWide)
{
    MainWindow window(services, {});
    window.resize(1100, 720);
    window.show();
    time.runPending();
    EXPECT_EQ(window.layoutSwitch()->sizeClass(), LibraryUI::SizeClass::regular);
    EXPECT_TRUE(window.regularLayout()->isVisible());
    // Pages of the wide layout are chosen by section name, and the songs pane has to be the
    // visible one afterwards.
    window.regularLayout()->content()->select(QStringLiteral("Songs"));
    EXPECT_TRUE(window.regularLayout()->content()->songsPane()->isVisible());
    EXPECT_EQ(window.layoutSwitch()->compactController(), nullptr); // made only when needed

    // Narrowed as far as it goes, the window reaches the compact layout.
    window.resize(200, 200);
    // The resize reaches the layout through the event loop, so the switch to compact is checked
    // only after events have been processed.
    QCoreApplication::processEvents();
    // The request for 200 by 200 lies below the minimum, so the width stops exactly at the
    // minimum, and the height must stay at 420 or more.
    EXPECT_EQ(window.width(), MainWindow::minimumWindowSize.width());
    EXPECT_GE(window.height(), 420);
    EXPECT_EQ(window.layoutSwitch()->sizeClass(), LibraryUI::SizeClass::compact);
    ASSERT_NE(window.layoutSwitch()->compactController(), nullptr);
    EXPECT_TRUE(window.layoutSwitch()->compactController()->isVisible());
    EXPECT_FALSE(window.regularLayout()->isVisible());
}

TEST_F(MainWindowTest, TheForcedCompactLayoutGetsTheSongsScreenWithoutAFactory)
{
    // services.pages is left unset here, so the songs screen has to come from the compact layout
    // itself.
    MainWindow window(services, {});
    ASSERT_NE(compactTabs(window), nullptr);
    EXPECT_FALSE(window.regularLayout()->isVisible());
    QStringList names;
    QWidget* songs = nullptr;
    for (CompactTabPage* page : window.layoutSwitch()->compactController()->libraryRootController()->pages()) {
        // Screens are told apart by the name stored as a property on the hosted widget, not by
        // their class. The songs screen carries the same key as the wide layout's songs page.
        names << page->hosted()->property(CompactScreens::screenNameProperty).toString();
        if (names.back() == RegularContentViewController::songsKey)
            songs = page->hosted();
    }
    ASSERT_NE(songs, nullptr) << names.join(QLatin1Char('|')).toStdString();
    // The cast gives null for any other class, so a placeholder carrying the right name would not
    // pass.
    EXPECT_NE(qobject_cast<SongsPane*>(songs), nullptr);
}

TEST_F(MainWindowTest, TheCompactLayoutsPagesAreTheTypedPagesOfTheWideLayoutAndOpenOnItsStack)
{
    // The factories write to made and given by reference. Both are declared before the window, so
    // they outlive it and any page it makes late.
    QStringList made;
    WindowServices given;
    auto pages = std::make_shared<PageFactories>();
    // Each page gets its name as object name and is also logged in made. The first tells later
    // which page is on top, the second how often the factories ran.
    const auto named = [&made](const QString& name) {
        made << name;
        auto* page = new QWidget;
        page->setObjectName(name);
        return page;
    };
    pages->home = [named](const WindowServices&) { return named(QStringLiteral("home")); };
    pages->album = [named](const AlbumPtr& album, const WindowServices&) { return named(QStringLiteral("album:") + album->title().value_or(QString())); };
    pages->artist = [named](const ArtistPtr& artist, const WindowServices&) { return named(QStringLiteral("artist:") + artist->name().value_or(QString())); };
    pages->collection = [named](const PlaylistPtr& list, const WindowServices&) { return named(QStringLiteral("collection:") + list->name().value_or(QString())); };
    pages->compactSection = [named, &given](LibrarySection section, const WindowServices& services) {
        // Keeps the services handed to the section screen, whose routes differ by layout. Several
        // sections may call this, and the last call's copy remains.
        given = services;
        return named(rawValue(section));
    };
    // The factories must be in place before the window is built from these services.
    services.pages = pages;
    // The home tab is expected below with this default on, so it is set before the window makes
    // its tabs.
    VeskKitCore::Defaults::setBool(true, VeskKitCore::Defaults::Key(QStringLiteral("helloEnabled")));
    MainWindow window(services, {});
    ASSERT_NE(compactTabs(window), nullptr);
    CompactTolvaController* compact = window.layoutSwitch()->compactController();
    VeskKit::PaneNavigationController* stack = compact->libraryController();
    // The top page is the last pane: with three panes it is index 2. A missing page gives an empty
    // name, so the comparison fails instead of crashing.
    const auto top = [stack] {
        QWidget* page = stack->viewController(stack->paneCount() - 1);
        return page ? page->objectName() : QString();
    };

    // The tabs: the home page and the sections, each the page its factory made.
    QStringList tabs;
    for (CompactTabPage* page : compact->libraryRootController()->pages())
        tabs << page->hosted()->objectName();
    EXPECT_TRUE(tabs.contains(QStringLiteral("home"))) << tabs.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(tabs.contains(QStringLiteral("Artists"))) << tabs.join(QLatin1Char('|')).toStdString();

    // Each entity opens its typed page on the compact stack; one already on top stays alone.
    const auto album = std::make_shared<Album>(QStringLiteral("Mezzanine"), QStringLiteral("Massive Attack"), SongList{}, false, 0, std::nullopt);
    const auto artist = std::make_shared<Artist>(QStringLiteral("Кино"), AlbumList{}, SongList{});
    // A genre is an ordinary Playlist here, so it goes to the collection factory and its page is
    // named "collection:Jazz".
    const auto genre = std::make_shared<Playlist>(QStringLiteral("Jazz"), SongList{});
    const struct {
        MediaEntityPtr entity;
        QString page;
    } cases[] = {{album, QStringLiteral("album:Mezzanine")}, {artist, QStringLiteral("artist:Кино")}, {genre, QStringLiteral("collection:Jazz")}};
    for (const auto& testCase : cases) {
        window.openEntity(testCase.entity);
        // A second of virtual time lets timed parts of the page change finish before the stack is
        // read.
        time.advanceSeconds(1.0);
        EXPECT_EQ(top(), testCase.page);
        const int panes = stack->paneCount();
        // Opening the entity that is already on top must leave the count alone: if the album page
        // made it 2 panes, it is still 2 after the second call.
        window.openEntity(testCase.entity);
        time.advanceSeconds(1.0);
        EXPECT_EQ(stack->paneCount(), panes) << testCase.page.toStdString();
    }

    // A section's screen opens its album and collections on the compact layout's stack, by the same factories.
    ASSERT_TRUE(given.routes.openAlbum && given.routes.openCollection);
    // Drops the names logged by the tabs and the entities above, so the exact comparison below
    // shows that each route ran its factory once and nothing else was made.
    made.clear();
    given.routes.openAlbum(album);
    time.advanceSeconds(1.0);
    EXPECT_EQ(top(), QStringLiteral("album:Mezzanine"));
    given.routes.openCollection(genre);
    time.advanceSeconds(1.0);
    EXPECT_EQ(made, (QStringList{QStringLiteral("album:Mezzanine"), QStringLiteral("collection:Jazz")}));
    EXPECT_EQ(top(), QStringLiteral("collection:Jazz"));
}

// Go ▸ a section in the compact layout: its tab comes forward over a page opened before; a section
// that is no tab opens as a page.
TEST_F(MainWindowTest, TheGoMenusSectionsBringTheirCompactTabOrPage)
{
    auto pages = std::make_shared<PageFactories>();
    pages->compactSection = [](LibrarySection section, const WindowServices&) -> QWidget* {
        auto* page = new QWidget;
        page->setObjectName(rawValue(section));
        return page;
    };
    services.pages = pages;
    // No home factory is assigned in this test, and the default is turned off before the window
    // makes its tabs.
    VeskKitCore::Defaults::setBool(false, VeskKitCore::Defaults::Key(QStringLiteral("helloEnabled")));
    MainWindow window(services, {});
    ASSERT_NE(compactTabs(window), nullptr);
    CompactTolvaController* compact = window.layoutSwitch()->compactController();
    CompactContentViewController* root = compact->libraryRootController();
    VeskKit::PaneNavigationController* stack = compact->libraryController();
    // Names the screen inside the current tab. A page that is no CompactTabPage, or one that hosts
    // nothing, gives an empty string and so fails the comparison.
    const auto tab = [root] {
        QWidget* page = root->pagedContainerController()->currentController();
        auto* hosting = qobject_cast<CompactTabPage*>(page);
        return hosting && hosting->hosted() ? hosting->hosted()->objectName() : QString();
    };

    window.perform(MenuCommand::goToSongs, {});
    time.advanceSeconds(1.0);
    EXPECT_EQ(tab(), QStringLiteral("Songs"));
    // Covers the tabs with a plain page: the tab root plus this one makes 2 panes.
    root->push(new QWidget);
    time.advanceSeconds(1.0);
    ASSERT_EQ(stack->paneCount(), 2);
    window.perform(MenuCommand::goToAlbums, {});
    time.advanceSeconds(1.0);
    // Back from 2 panes to 1: the covering page has to go, or the Albums tab would be current but
    // hidden beneath it.
    EXPECT_EQ(stack->paneCount(), 1);
    EXPECT_EQ(tab(), QStringLiteral("Albums"));

    window.perform(MenuCommand::goToGenres, {});
    time.advanceSeconds(1.0);
    // Genres has no tab, so it is pushed above the root at index 1. The assertion guards the
    // access to that index.
    ASSERT_EQ(stack->paneCount(), 2);
    EXPECT_EQ(stack->viewController(1)->objectName(), QStringLiteral("Genres"));

    // The wide layout's columns and list stepping are off while it is hidden, and on again when shown.
    const MenuCommand wideOnly[] = {MenuCommand::showUpNext, MenuCommand::toggleInspector, MenuCommand::goToNextItem,
                                    MenuCommand::goToPreviousItem};
    for (MenuCommand command : wideOnly)
        EXPECT_FALSE(window.answers(command, {})) << ::testing::PrintToString(command);
    // The same window goes back to the regular class, and the commands must be answered at once,
    // with no pending work run in between.
    window.layoutSwitch()->setForcedSizeClass(LibraryUI::SizeClass::regular);
    for (MenuCommand command : wideOnly)
        EXPECT_TRUE(window.answers(command, {})) << ::testing::PrintToString(command);
}

TEST_F(MainWindowTest, CompactTabsAreNamedAfterTheirSectionsWhenTheScreensCarryNoTitle)
{
    auto pages = std::make_shared<PageFactories>();
    // These screens have neither a name nor a title, so the tab texts can only come from the
    // sections.
    pages->compactSection = [](LibrarySection, const WindowServices&) -> QWidget* { return new QWidget; };
    services.pages = pages;
    MainWindow window(services, {});
    CompactTabIndicator* tabs = compactTabs(window);
    ASSERT_NE(tabs, nullptr);
    const QStringList titles = tabs->titles();
    // Without this an empty list would pass the loop below unchecked.
    ASSERT_GE(titles.size(), 2);
    for (const QString& title : titles)
        EXPECT_FALSE(title.isEmpty()) << titles.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(titles.contains(CompactScreens::sectionTitle(LibrarySection::songs)))
        << titles.join(QLatin1Char('|')).toStdString();
}

TEST_F(MainWindowTest, PlayerBarButtonsRunTheTransportCommands)
{
    MainWindow window(services, {});
    window.show();
    PlayerBar* bar = window.regularLayout()->playerBar();
    const std::vector<MenuCommand> transport{MenuCommand::previousTrack, MenuCommand::playPause,
                                             MenuCommand::nextTrack};
    for (MenuCommand command : transport) {
        QToolButton* button = bar->button(command);
        ASSERT_NE(button, nullptr) << ::testing::PrintToString(command);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Comparing whole lists checks the order too, and that each click sent its command exactly
    // once.
    EXPECT_EQ(performed, transport);
    EXPECT_TRUE(bar->nowPlayingText().isEmpty()); // no player, nothing playing
    // Titles are plain text: the angle brackets must come back unchanged and not be taken as
    // markup.
    bar->setNowPlaying(QStringLiteral("<b>Blue</b>"), QStringLiteral("New Order"), true);
    EXPECT_EQ(bar->nowPlayingText(), QStringLiteral("<b>Blue</b> — New Order"));
}

TEST_F(MainWindowTest, ACoreFailureAppearsAsTheWindowsBanner)
{
    MainWindow window(services, {});
    // Declared after the window, so it is destroyed first, while the notice stack it refers to
    // still exists.
    WindowNotices notices(*window.noticeStack(), heard.events(), nullptr, nullptr);
    window.show();
    Notices::post({Notice::Kind::importIncomplete, QStringLiteral("1 file could not be read."), QStringLiteral("bad.mp3")});
    time.runPending();
    EXPECT_EQ(window.noticeStack()->banners().size(), 1u);
}

TEST_F(MainWindowTest, EveryFailureOfThePlayerReachesTheBannerWithItsSong)
{
    const auto song = std::make_shared<Song>(Song::Parameters{.title = QStringLiteral("Teardrop")});
    const struct {
        const char* failure;
        std::function<void(PlayerEvents&)> emitFailure;
    } cases[] = {
        {"item failed", [&song](PlayerEvents& events) { events.itemFailed(song, QStringLiteral("no decoder")); }},
        {"gain write failed",
         [&song](PlayerEvents& events) { events.gainWriteFailed(song, MetadataWriteErrorCode::replaceFailed); }}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.failure);
        // A new window for each failure starts with an empty stack, so the count of one belongs to
        // this failure alone.
        MainWindow window(services, {});
        PlayerEvents events;
        WindowNotices notices(*window.noticeStack(), heard.events(), &events, nullptr);
        window.show();
        testCase.emitFailure(events);
        // Read without running pending work: a banner that came through a queued call would be
        // missing here.
        const auto banners = window.noticeStack()->banners();
        ASSERT_EQ(banners.size(), 1u) << "told at once, on the main thread";
        EXPECT_TRUE(banners[0]->titleLabel()->text().contains(QStringLiteral("Teardrop")));
    }
}

// Song ▸ Go to Album and Go to Artist: asked, the window answers for a song that has an album or an album
// artist (so the menu enables them), and carried out, the page opens.
TEST_F(MainWindowTest, GoToAlbumAndArtistAreAnsweredForASongThatHasThemAndOpenItsPage)
{
    QStringList made;
    auto pages = std::make_shared<PageFactories>();
    pages->album = [&made](const AlbumPtr& album, const WindowServices&) {
        made << QStringLiteral("album:") + album->title().value_or(QString());
        return new QWidget;
    };
    pages->artist = [&made](const ArtistPtr& artist, const WindowServices&) {
        made << QStringLiteral("artist:") + artist->name().value_or(QString());
        return new QWidget;
    };
    services.pages = pages;
    MainWindow window(services, {});
    window.resize(1100, 720);
    window.show();
    time.runPending();

    const auto song = std::make_shared<Song>(Song::Parameters{.title = QStringLiteral("Teardrop")});
    // A song holds its album and artist weakly: the library keeps them.
    const auto album = std::make_shared<Album>(QStringLiteral("Mezzanine"), QStringLiteral("Massive Attack"), SongList{song}, false, 0, std::nullopt);
    const auto artist = std::make_shared<Artist>(QStringLiteral("Massive Attack"), AlbumList{album}, SongList{song});
    song->setAlbum(album);
    song->setAlbumArtist(artist);
    // Has neither an album nor an album artist, so alone or first in a selection it gives the
    // commands nothing to open.
    const auto loose = std::make_shared<Song>(Song::Parameters{.title = QStringLiteral("Untitled")});
    // The order of songs matters in these rows: an artist is found for song followed by loose, but
    // no album for loose followed by song, which fits the first song deciding.
    const struct {
        MenuCommand command;
        SongList songs;
        bool answered;
        QString page;
    } cases[] = {{MenuCommand::goToAlbum, {song}, true, QStringLiteral("album:Mezzanine")},
                 {MenuCommand::goToArtist, {song, loose}, true, QStringLiteral("artist:Massive Attack")},
                 {MenuCommand::goToAlbum, {loose, song}, false, {}},
                 {MenuCommand::goToArtist, {loose}, false, {}},
                 {MenuCommand::goToAlbum, {}, false, {}},
                 {MenuCommand::addToPlaylist, {}, false, {}}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(::testing::PrintToString(testCase.command) + " of " + std::to_string(testCase.songs.size()));
        EXPECT_EQ(window.answers(testCase.command, testCase.songs), testCase.answered);
        made.clear();
        // Carried out even where the answer was no: the command must then open nothing, and made
        // stays empty.
        window.perform(testCase.command, testCase.songs);
        time.runPending();
        EXPECT_EQ(made, testCase.page.isEmpty() ? QStringList{} : QStringList{testCase.page});
    }
}

// Every menu command in both layouts, with and without songs: the window answers its own (the wide
// layout's columns and stepping only there, the commands on songs only with a song that has what they
// need) and none of the menu's or the other windows'.
TEST_F(MainWindowTest, TheWindowAnswersItsOwnMenuCommandsOnly)
{
    MainWindow window(services, {});
    window.resize(1100, 720);
    window.show();
    time.runPending();
    const auto song = std::make_shared<Song>(Song::Parameters{.title = QStringLiteral("Teardrop")});
    const auto album = std::make_shared<Album>(QStringLiteral("Mezzanine"), QStringLiteral("Massive Attack"), SongList{song},
                                               false, 0, std::nullopt);
    const auto artist = std::make_shared<Artist>(QStringLiteral("Massive Attack"), AlbumList{album}, SongList{song});
    song->setAlbum(album);
    song->setAlbumArtist(artist);

    // States when a command in the table is answered: in both layouts, only in the wide one, or
    // only with a song selected. A command missing from the table is expected to be refused.
    enum class When { always, wide, withSong };
    const std::map<MenuCommand, When> own = {
        {MenuCommand::goToArtists, When::always},     {MenuCommand::goToAlbums, When::always},
        {MenuCommand::goToSongs, When::always},       {MenuCommand::goToGenres, When::always},
        {MenuCommand::goToComposers, When::always},   {MenuCommand::goToYears, When::always},
        {MenuCommand::goToNowPlaying, When::always},  {MenuCommand::openSearch, When::always},
        {MenuCommand::showImportHelp, When::always},  {MenuCommand::showTransfers, When::always},
        {MenuCommand::showUpNext, When::wide},        {MenuCommand::toggleInspector, When::wide},
        {MenuCommand::goToNextItem, When::wide},      {MenuCommand::goToPreviousItem, When::wide},
        {MenuCommand::addToPlaylist, When::withSong}, {MenuCommand::goToAlbum, When::withSong},
        {MenuCommand::goToArtist, When::withSong}};
    for (const LibraryUI::SizeClass sizeClass : {LibraryUI::SizeClass::regular, LibraryUI::SizeClass::compact}) {
        window.layoutSwitch()->setForcedSizeClass(sizeClass);
        time.runPending();
        const bool wide = sizeClass == LibraryUI::SizeClass::regular;
        for (const SongList& songs : {SongList{}, SongList{song}}) {
            // Going through all commands, not just the table, means a command the window newly
            // answers fails here until it gets a row.
            for (MenuCommand command : allMenuCommands()) {
                const auto found = own.find(command);
                // For example toggleInspector is in the table as wide, so it is expected in the
                // regular class and refused in compact, with or without songs. goToAlbum depends
                // on the selection alone.
                const bool expected = found != own.end()
                                      && (found->second == When::always || (found->second == When::wide && wide)
                                          || (found->second == When::withSong && !songs.empty()));
                EXPECT_EQ(window.answers(command, songs), expected)
                    << ::testing::PrintToString(command) << (wide ? " wide" : " compact") << " with " << songs.size() << " songs";
            }
        }
    }
}

TEST_F(MainWindowTest, ASongThatFailsToPlayIsToldInTheWindow)
{
    MainWindow window(services, {});
    PlayerEvents events;
    WindowNotices notices(*window.noticeStack(), heard.events(), &events, nullptr);
    window.show();
    // Failures may come without a song. Each must still give its own banner, so the two events
    // make two banners.
    events.itemFailed(nullptr, QStringLiteral("no decoder"));
    events.gainWriteFailed(nullptr, MetadataWriteErrorCode::notFound);
    time.runPending();
    EXPECT_EQ(window.noticeStack()->banners().size(), 2u);
}

TEST_F(MainWindowTest, EveryAppearanceRecordsThatThisVersionAndBuildWereLaunched)
{
    using VeskKitCore::Defaults;
    const Defaults::Key version("didLaunch" + ApplicationConstants::appShortVersion());
    const Defaults::Key build("didLaunch" + ApplicationConstants::appBuildNumber());
    MainWindow window(services, {});
    // Building the window records nothing; only showing it does.
    EXPECT_FALSE(Defaults::boolFor(version));
    window.show();
    EXPECT_TRUE(Defaults::boolFor(version));
    EXPECT_TRUE(Defaults::boolFor(build));
    // Clears the mark by hand, since otherwise the one left by the first appearance would hide a
    // second that records nothing.
    Defaults::setBool(false, version);
    window.hide();
    window.show(); // again at the next appearance
    EXPECT_TRUE(Defaults::boolFor(version));
}

// A peer source whose list the test changes directly. Changing it announces nothing, so the test
// emits the nearby signals itself.
class NearDevices final : public SidebarPeerSource {
public:
    std::vector<Multipeer::Peer> listedPeers() const override { return peers; }
    void sendFiles(const QList<QUrl>&, const QString&) override {}
    std::vector<Multipeer::Peer> peers;
};

TEST_F(MainWindowTest, TheCompactMoreTabWearsABadgeWhileTrustedDevicesAreNear)
{
    auto devices = std::make_shared<NearDevices>();
    Multipeer::Peer desk;
    desk.displayName = QStringLiteral("Desk");
    desk.fingerprint = QStringLiteral("f1");
    devices->peers = {desk}; // near already when the compact layout is first made
    services.peers = devices;
    // Declared before the window, which gets only a pointer to it, so it is still there when the
    // window is destroyed.
    Multipeer::NearbyEvents nearby;
    services.nearbyEvents = &nearby;
    MainWindow window(services, {});
    CompactTabIndicator* indicator = compactTabs(window);
    ASSERT_NE(indicator, nullptr);
    // No signal has been sent yet, so the badge must come from reading the peer list when the tabs
    // are made.
    EXPECT_TRUE(indicator->isBadgeShown());
    // A dot in the tint, ending just inside the last title.
    const QRectF dot = indicator->badgeRect();
    const QRectF last = indicator->labelRect(indicator->titles().size() - 1);
    EXPECT_EQ(dot.size(), QSizeF(5, 5));
    // If the last title ends at 300, the dot spans 294 to 299 across, and 8 to 13 down.
    EXPECT_DOUBLE_EQ(dot.right(), last.right() - 1);
    EXPECT_DOUBLE_EQ(dot.top(), 8);
    const QImage drawn = indicator->grab().toImage();
    // Sampled at the centre, away from the dot's smoothed edge, where the tint would mix with the
    // background.
    EXPECT_EQ(drawn.pixelColor(dot.center().toPoint()).rgb(), indicator->tintColor().rgb());
    devices->peers.clear();
    // Either signal must make the tabs read the list again: this one is tried for a device
    // leaving, peerStatusChanged below for one coming back.
    emit nearby.peerListChanged();
    time.runPending();
    EXPECT_FALSE(indicator->isBadgeShown());
    devices->peers = {desk};
    emit nearby.peerStatusChanged();
    time.runPending();
    EXPECT_TRUE(indicator->isBadgeShown());
}

struct BarMarginCase {
    bool desktop;
    int bottomSafeInset;
    // In the order left, top, right, bottom.
    QMargins expected;
};

class FloatingBarMarginTest : public ::testing::TestWithParam<BarMarginCase> {};

TEST_P(FloatingBarMarginTest, TheBarFloatsClearOfTheEdgesAsItsPlaceAsks)
{
    EXPECT_EQ(FloatingBarShadow::barMargins(GetParam().desktop, GetParam().bottomSafeInset), GetParam().expected);
}

// On the desktop the sides stay at 10, and the bottom margin of 10 drops to 0 once there is a safe
// inset. Elsewhere the bottom is always 0, and the inset widens the sides from 5 to 10. The size
// of the inset is not added to any margin.
INSTANTIATE_TEST_SUITE_P(Places, FloatingBarMarginTest,
                         ::testing::Values(BarMarginCase{true, 0, {10, 0, 10, 10}}, BarMarginCase{true, 20, {10, 0, 10, 0}},
                                           BarMarginCase{false, 0, {5, 0, 5, 0}}, BarMarginCase{false, 20, {10, 0, 10, 0}}));

TEST_F(MainWindowTest, ThePlayerBarFloatsOverASoftShadowDroppedBelowIt)
{
    // The shadow: darkest under the bar's middle, at most the tenth of black, fading out past its edges.
    const QImage shadow = FloatingBarShadow::image(QSize(200, 60));
    // The image is 28 larger than the bar in both directions, room for the fade: 200 by 60 becomes
    // 228 by 88, with its middle at 114, 44.
    ASSERT_EQ(shadow.size(), QSize(200 + 28, 60 + 28));
    const int middle = qAlpha(shadow.pixel(shadow.width() / 2, shadow.height() / 2));
    // A tenth of the full alpha 255 is 25.5, hence 26 with 1 to spare for rounding.
    EXPECT_NEAR(middle, 26, 1);
    EXPECT_EQ(qAlpha(shadow.pixel(0, 0)), 0);
    // Row 6 lies in the fading border, so with a middle of 26 its alpha must be below 13.
    EXPECT_LT(qAlpha(shadow.pixel(shadow.width() / 2, 6)), middle / 2);
    EXPECT_EQ(qRed(shadow.pixel(shadow.width() / 2, shadow.height() / 2)), 0);

    MainWindow window(services, {});
    window.resize(1100, 720);
    window.show();
    time.runPending();
    QCoreApplication::processEvents();
    RegularLayoutController* layout = window.regularLayout();
    const QRect bar = layout->playerBarView()->geometry();
    EXPECT_EQ(bar.left(), 10);
    // QRect::right() is the last column inside, one less than left plus width. In a layout 1100
    // wide, a bar from 10 to 1089 leaves 1100 - 1089 - 1 = 10.
    EXPECT_EQ(layout->width() - bar.right() - 1, 10);
    EXPECT_EQ(layout->height() - bar.bottom() - 1, 10);
    const QRect under = layout->playerBarShadow()->geometry();
    // The shadow is centred on the bar but sits 10 lower, and its extra width of 28 shows as 14 on
    // either side.
    EXPECT_EQ(under.center(), bar.center() + QPoint(0, 10));
    EXPECT_EQ(under.width(), bar.width() + 28);
}

} // namespace
