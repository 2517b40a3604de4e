// Menu commands act on the selection or the playing song, open their windows once, store what they change.
#include "Tolva/Shell/MenuActions.h"
#include "Tolva/Shell/WindowCommands.h"
#include "Tolva/Shell/WindowScenes.h"

#include "TolvaCore/Nearby/FileServer/FileServerSettings.h"
#include "TolvaCore/Nearby/FileServer/FileServerSwitch.h"
#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaCore/Playback/Queue/Queue.h"
#include "TolvaCore/Playback/Tracking/SongMetaType.h"
#include "TolvaCore/Playlists/UserPlaylist.h"
#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaModel/Entities/Song.h"

#include "Platform/Audio/RecordingAudioOutput.h"
#include "Support/EventLoop.h"
#include "Support/TemporaryHome.h"
#include "TolvaCore/Playback/PlaybackTestSupport.h"
#include "TolvaCore/Shell/MenuCommandPrinting.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

using namespace Tolva;

// Stands for the main window: answers the commands in `answered` for any songs, and records what it does.
class FakeWindow : public WindowCommandAnswering {
public:
    // Empty unless a test fills it, so by default the window answers nothing.
    std::set<MenuCommand> answered;
    std::vector<std::pair<MenuCommand, SongList>> performed;
    bool answers(MenuCommand command, const SongList&) const override { return answered.contains(command); }
    // Records even a command missing from `answered`. An empty list therefore proves that the
    // caller asked first and held the command back.
    void perform(MenuCommand command, const SongList& songs) override { performed.emplace_back(command, songs); }
};

// The commands the menu leaves to the main window.
const std::vector<MenuCommand> windowCommands = {
    MenuCommand::goToArtists,     MenuCommand::goToAlbums, MenuCommand::goToSongs,      MenuCommand::goToGenres,
    MenuCommand::goToComposers,   MenuCommand::goToYears,  MenuCommand::goToNowPlaying, MenuCommand::showUpNext,
    MenuCommand::toggleInspector, MenuCommand::openSearch, MenuCommand::goToNextItem,   MenuCommand::goToPreviousItem,
    MenuCommand::addToPlaylist,   MenuCommand::goToAlbum,  MenuCommand::goToArtist,     MenuCommand::showImportHelp,
    MenuCommand::showTransfers};

// Builds the actions over a real queue and player, with a fake song source and a recording audio
// output, so commands change real playback state. The tests drive `actions` and then read the
// queue, the player, the stored defaults or the fake window to see the effect.
class MenuActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        a = source->add(QStringLiteral("a"));
        b = source->add(QStringLiteral("b"));
        queue = Queue::create(Queue::Options{source, {}, false});
        // The queue is shared with the player, so a test can read from `queue` what a command
        // changed through the player.
        player = HybridPlayer::create(HybridPlayer::Options{queue, std::make_unique<Platform::RecordingAudioOutput>(), false});
        MenuActions::Services services;
        services.player = player;
        services.windows = &windows;
        // The window is handed in as a function, so the actions get it by asking and hold no fixed
        // pointer from construction.
        services.window = [this]() -> WindowCommandAnswering* { return &mainWindow; };
        actions = std::make_shared<MenuActions>(services);
        // `receiver` is the connection's context object: the connection ends when it is destroyed,
        // which happens before the fixture lets go of the player.
        QObject::connect(&player->events(), &PlayerEvents::volumeChanged, &receiver,
                         [this](float volume) { announced.push_back(volume); });
    }

    // As the first member it is made before the player and the actions and destroyed after them,
    // so the settings they read and write fall within its lifetime.
    TestSupport::TemporaryHome home;
    std::shared_ptr<PlaybackTesting::FakeSongSource> source = std::make_shared<PlaybackTesting::FakeSongSource>();
    SongPtr a, b;
    std::shared_ptr<Queue> queue;
    std::shared_ptr<HybridPlayer> player;
    WindowScenes windows;
    FakeWindow mainWindow;
    std::shared_ptr<MenuActions> actions;
    QObject receiver;
    std::vector<float> announced;
};

TEST_F(MenuActionsTest, VolumeStepsStopAtTheEndsAndAreStoredAndAnnounced)
{
    // The third case fixes the step: 0.5 to 0.5625 is 0.0625, a sixteenth. From 0.98 a step up
    // would give 1.0425 and is held at 1; from 0.03 a step down would give -0.0325 and is held at
    // 0.
    const struct {
        float from;
        float delta;
        float expected;
    } cases[] = {{0.98f, MenuActions::volumeStep, 1.0f}, {0.03f, -MenuActions::volumeStep, 0.0f}, {0.5f, MenuActions::volumeStep, 0.5625f}};
    for (const auto& testCase : cases) {
        player->setVolume(testCase.from);
        // Cleared after the starting volume is set, so the one announcement counted below comes
        // from the step itself.
        announced.clear();
        actions->adjustVolume(testCase.delta);
        EXPECT_FLOAT_EQ(player->volume(), testCase.expected);
        // A missing value becomes -1, which no volume equals. The three expected values are exact
        // in binary, so comparing the float with the stored double loses nothing.
        EXPECT_DOUBLE_EQ(VeskKitCore::Defaults::doubleFor(DefaultsKey::macVolume()).value_or(-1), testCase.expected);
        ASSERT_EQ(announced.size(), 1u);
        EXPECT_FLOAT_EQ(announced[0], testCase.expected);
    }
}

TEST_F(MenuActionsTest, SongCommandsActOnTheSelectionElseTheCurrentSong)
{
    // The fake has to answer this command, or the actions would not pass it on and nothing would
    // be recorded.
    mainWindow.answered = {MenuCommand::addToPlaylist};
    EXPECT_TRUE(actions->targetSongs().empty());
    player->play({a, b}, false, nullptr, std::nullopt, RepeatMode::off);
    // Two songs are queued, but without a selection the target is the current song alone, not the
    // whole queue.
    EXPECT_EQ(actions->targetSongs(), SongList{a});
    actions->perform(MenuCommand::addToPlaylist);
    // A selection takes precedence over the playing song: `a` is still current, yet the target
    // becomes `b`.
    actions->setFocusSelectedSongs({b});
    EXPECT_EQ(actions->targetSongs(), SongList{b});
    actions->perform(MenuCommand::addToPlaylist);
    const std::vector<std::pair<MenuCommand, SongList>> expected{{MenuCommand::addToPlaylist, {a}},
                                                                 {MenuCommand::addToPlaylist, {b}}};
    EXPECT_EQ(mainWindow.performed, expected);
}

// The same delete command depends on the active playlist. With a user playlist active, the
// selected song leaves that playlist's list, so {a, b} becomes {b}.
TEST_F(MenuActionsTest, DeleteOnAUserPlaylistPageRemovesFromThePlaylistOnly)
{
    auto playlist = std::make_shared<UserPlaylist>(QStringLiteral("Mix"), SongList{a, b});
    actions->setActivePlaylist(playlist);
    actions->setFocusSelectedSongs({a});
    // Checked before the delete, so a failure tells a playlist that was not recognised from a
    // removal that did not happen.
    EXPECT_EQ(actions->menuState().activePlaylist, MenuModel::ActivePlaylist::user);
    actions->perform(MenuCommand::deleteSong);
    EXPECT_EQ(playlist->songs(), SongList{b});
}

TEST_F(MenuActionsTest, APageLettingGoClearsThePlaylistOnlyWhenItHadSetIt)
{
    const auto mix = std::make_shared<UserPlaylist>(QStringLiteral("Mix"), SongList{a});
    const auto other = std::make_shared<UserPlaylist>(QStringLiteral("Other"), SongList{b});
    // Pages are told apart by address alone. The two variables exist to have distinct addresses,
    // and their equal values play no part.
    const int first = 0;
    const int second = 0;
    // Two pages may show the same playlist object: only the one that registered last lets go of it.
    const struct Step {
        PlaylistPtr playlist;
        const void* page;
        // Whether the call reports a changed playlist. It says nothing about the page: in the
        // second step the same object is set again and the result is false, yet the second page
        // now holds it. That is why the first page's release is ignored in step three and the
        // second page's release clears the playlist in step four.
        bool changes;
        PlaylistPtr active;
    } steps[] = {
        {mix, &first, true, mix},       {mix, &second, false, mix},     {nullptr, &first, false, mix},
        {nullptr, &second, true, nullptr}, {other, &first, true, other}, {mix, &second, true, mix},
        {nullptr, &first, false, mix},  {nullptr, &second, true, nullptr},
    };
    int index = 0;
    for (const Step& step : steps) {
        EXPECT_EQ(actions->setActivePlaylist(step.playlist, step.page), step.changes) << index;
        // The menu state tells the kind of playlist, not which one, so this check separates "some
        // user playlist" from "none"; a swap between the two playlists shows in the return value.
        EXPECT_EQ(actions->menuState().activePlaylist,
                  step.active ? MenuModel::ActivePlaylist::user : MenuModel::ActivePlaylist::none) << index;
        ++index;
    }
}

TEST_F(MenuActionsTest, AfterThisSongRepeatAndPauseToggle)
{
    // Starting from repeat all shows that the toggle does not restore the earlier mode: it goes
    // from all to one, and then to off.
    player->play({a, b}, false, nullptr, std::nullopt, RepeatMode::all);
    actions->perform(MenuCommand::afterRepeatSong);
    EXPECT_EQ(queue->repeatMode(), RepeatMode::one);
    // Choosing repeat one also stores the permission for it, so the setting agrees with the mode
    // the queue is in.
    EXPECT_TRUE(VeskKitCore::Defaults::boolFor(DefaultsKey::allowsRepeatOne()));
    actions->perform(MenuCommand::afterRepeatSong);
    EXPECT_EQ(queue->repeatMode(), RepeatMode::off);
    actions->perform(MenuCommand::afterPause);
    EXPECT_TRUE(actions->afterSongState().pauseAfterCurrent);
    actions->perform(MenuCommand::afterPause);
    EXPECT_FALSE(actions->afterSongState().pauseAfterCurrent);
}

TEST_F(MenuActionsTest, WindowCommandsOpenTheirWindows)
{
    // Two songs are selected, and Get Info must still open one window for both, as the count below
    // demands.
    actions->setFocusSelectedSongs({a, b});
    // Each command the menu enables for a window opens it; asked twice, the one window comes forward.
    const struct {
        MenuCommand command;
        const char* configuration;
    } cases[] = {{MenuCommand::openEqualizer, "Equalizer"},   {MenuCommand::about, "About"},
                 {MenuCommand::openDebugView, "Diagnostics"}, {MenuCommand::getInfo, "GetInfo"},
                 {MenuCommand::openTolvaGuide, "HelpWeb"},    {MenuCommand::openAcknowledgements, "HelpWeb"}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(::testing::PrintToString(testCase.command));
        const QString configuration = QString::fromLatin1(testCase.configuration);
        // Counted first because the guide and the acknowledgements share a configuration: the last
        // case starts with one HelpWeb window and must end with two.
        const qsizetype before = windows.windows(configuration).size();
        actions->perform(testCase.command);
        actions->perform(testCase.command);
        EXPECT_EQ(windows.windows(configuration).size(), before + 1);
    }
}

// The menu bar as the program builds it, on actions with what the launch hands in: every item it
// enables is one of the commands answered here, and the commands whose screens are not made yet
// are disabled.
class MenuWalkTest : public MenuActionsTest {
protected:
    void SetUp() override
    {
        // The base fixture still supplies the player, the queue and the songs. Its actions are
        // then replaced by ones built without a window service, so commands left to the main
        // window go unanswered in these tests.
        MenuActionsTest::SetUp();
        windows.setFactory(QStringLiteral("Equalizer"), [](const QVariantMap&) { return new QWidget; });
        MenuActions::Services services;
        services.player = player;
        services.windows = &windows;
        // An empty function is enough here: having the service is what lets the command be
        // answered, and nothing needs to happen when it runs.
        services.showMainWindow = [] {};
        services.closeWindow = &WindowCommands::closeActiveWindow;
        services.minimizeWindow = &WindowCommands::minimizeActiveWindow;
        services.openFiles = [this](const QStringList& files) { opened << files; };
        services.connectFolder = [this](const QString& folder) { connected << folder; };
        // Dialogs become children of this window, which is how the tests find them with findChild.
        services.dialogParent = &window;
        actions = std::make_shared<MenuActions>(services);
        actions->setFocusSelectedSongs({a});
        // The playlist holds no songs. Rename, duplicate, export and delete are still expected to
        // be enabled, because they act on the playlist itself.
        actions->setActivePlaylist(playlist);
        // Built last, after the selection and the playlist are set, since the items take their
        // enabled state from the actions.
        menuBar = std::make_unique<MenuBar>(window.menuBar(), actions);
    }

    // The commands of the items, by the name the bar gives their actions; an item of no command has none.
    static void collect(const QList<QAction*>& list, std::set<MenuCommand>& enabled, std::set<MenuCommand>& disabled)
    {
        for (QAction* action : list) {
            // An action that carries a submenu is a container and is not counted; the walk goes
            // into its items instead.
            if (action->menu()) {
                collect(action->menu()->actions(), enabled, disabled);
            } else if (!action->objectName().isEmpty()) {
                const std::optional<MenuCommand> command = menuCommandForKey(action->objectName());
                // Each name must translate back to a command. A failed ASSERT leaves just this
                // level of the recursion, so the walk goes on in the menus above and the failure
                // is still reported.
                ASSERT_TRUE(command) << action->objectName().toStdString();
                (action->isEnabled() ? enabled : disabled).insert(*command);
            }
        }
    }

    std::shared_ptr<UserPlaylist> playlist = std::make_shared<UserPlaylist>(QStringLiteral("Mix"), SongList{});
    // Declared before `menuBar`, so the bar object is destroyed first, while the window whose menu
    // bar it fills still exists.
    QMainWindow window;
    std::unique_ptr<MenuBar> menuBar;
    QStringList opened;
    QStringList connected;
};

TEST_F(MenuWalkTest, EveryEnabledItemIsAnsweredAndTheOthersAreDisabled)
{
    std::set<MenuCommand> enabled, disabled;
    collect(window.menuBar()->actions(), enabled, disabled);
    using enum MenuCommand;
    // This is the expected result for one selected song, an active user playlist and no main
    // window service. The sets are compared whole, so an item that becomes enabled or disabled
    // fails the test until this list follows.
    const std::set<MenuCommand> answered = {quit,
                                            newPlaylist,
                                            newPlaylistFromSelection,
                                            importMusic,
                                            importFolder,
                                            importPlaylist,
                                            duplicatePlaylist,
                                            renamePlaylist,
                                            exportPlaylist,
                                            deletePlaylist,
                                            closeWindow,
                                            deleteSong,
                                            playSong,
                                            playNext,
                                            playLater,
                                            likeSong,
                                            showInFinder,
                                            skipWhenShuffling,
                                            hideFromLibrary,
                                            deleteFromLibrary,
                                            playPause,
                                            stop,
                                            nextTrack,
                                            previousTrack,
                                            shuffleAll,
                                            increaseVolume,
                                            decreaseVolume,
                                            shuffleOff,
                                            shuffleOn,
                                            repeatOff,
                                            repeatAll,
                                            repeatOne,
                                            openEqualizer,
                                            showMainWindow,
                                            minimizeWindow,
                                            clearArtworkCaches,
                                            reimportLibrary,
                                            restoreFromBackup,
                                            organizeFolder,
                                            toggleNearbySharing,
                                            renamePeer,
                                            toggleWatchSync};
    EXPECT_EQ(enabled, answered);
    // Names the command on failure, which the comparison of whole sets does not do as plainly. A
    // command that has no item at all passes here too.
    for (MenuCommand unanswered :
         {openSettings, checkForUpdates, openSearch, goToArtists, goToNextItem, goToNowPlaying, addRemoteFolder,
          showUpNext, addToPlaylist, goToAlbum, getInfo, about, importSystemPlaylists, openMobileEdition,
          toggleInspector, chooseWatchMusic, restoreFromDevice})
        EXPECT_FALSE(enabled.contains(unanswered)) << ::testing::PrintToString(unanswered);
    // Shows that the item is in the bar and disabled, not merely absent, which the loop above
    // could not tell apart.
    EXPECT_TRUE(disabled.contains(openSearch));
}

// Every command the bar shows, After This Song's included, is enabled exactly when the model enables its
// item (a validated key command stays live while its menu is closed) and the actions answer it.
TEST_F(MenuWalkTest, EveryShownCommandIsEnabledExactlyWhenTheModelAndTheAnswerAgree)
{
    // The menu is found by position, so adding or removing a menu before it means changing this
    // index.
    QMenu* playback = window.menuBar()->actions().at(6)->menu();
    // A submenu holding a single action is the sign of one not yet filled. Emitting the signal by
    // hand fills it without putting a menu on the screen, so its commands have actions to look up
    // below.
    for (QAction* action : playback->actions())
        if (action->menu() && action->menu()->actions().size() == 1) // After This Song, built as it opens
            emit action->menu()->aboutToShow();
    std::map<MenuCommand, const MenuModel::Item*> items;
    // A lambda cannot name itself while it is being defined, so it receives itself as `self` in
    // order to descend into submenus of any depth.
    const auto gather = [&items](const std::vector<MenuModel::Group>& groups, const auto& self) -> void {
        for (const MenuModel::Group& group : groups)
            for (const MenuModel::Item& item : group.items) {
                // emplace keeps the first entry, so a command that appears twice in the model is
                // compared by its first item.
                if (item.command)
                    items.emplace(*item.command, &item);
                self(item.submenu, self);
            }
    };
    // The map stores pointers into these vectors. Both this one and `after` must stay alive and
    // unchanged until the last comparison.
    const std::vector<MenuModel::Menu> menus = MenuModel::buildMenuBar(actions->menuState());
    for (const MenuModel::Menu& menu : menus)
        gather(menu.groups, gather);
    const std::vector<MenuModel::Group> after = MenuModel::buildAfterThisSong(actions->afterSongState());
    gather(after, gather);
    std::size_t shown = 0;
    for (MenuCommand command : allMenuCommands()) {
        SCOPED_TRACE(::testing::PrintToString(command));
        QAction* action = menuBar->actionFor(command);
        const auto item = items.find(command);
        // A command the model does not list must have no action either. The inspector toggle is
        // let through because it may have an action without an item of its own.
        if (item == items.end()) {
            EXPECT_TRUE(!action || command == MenuCommand::toggleInspector) << "an action without an item";
            continue;
        }
        ASSERT_TRUE(action);
        ++shown;
        const MenuModel::Item& entry = *item->second;
        // A disabled item can still have an enabled action: when it is validated and has a
        // shortcut, the key must work while the menu's state is out of date. The command then
        // decides when it is carried out.
        const bool live = entry.validated && entry.shortcut;
        // Both sides are required. An item the model enables stays disabled in the bar when the
        // actions do not answer its command.
        EXPECT_EQ(action->isEnabled(), (entry.enabled || live) && actions->answers(command));
    }
    // A lower bound, so the test cannot pass by skipping nearly all commands as having no item.
    EXPECT_GE(shown, std::size_t(70));
}

// A window command is enabled exactly while the main window says it would carry it out, and then goes
// to the window with the menu's songs; one it would not carry out does nothing.
TEST_F(MenuWalkTest, AWindowCommandIsEnabledByAskingTheWindowAndCarriedOutByIt)
{
    FakeWindow main;
    // Just the window is handed in. There is no player, so the songs passed on can come from the
    // selection alone.
    MenuActions::Services services;
    services.window = [&main]() -> WindowCommandAnswering* { return &main; };
    auto withWindow = std::make_shared<MenuActions>(services);
    withWindow->setFocusSelectedSongs({a});
    QMainWindow shown;
    MenuBar bar(shown.menuBar(), withWindow);
    for (MenuCommand command : windowCommands) {
        SCOPED_TRACE(::testing::PrintToString(command));
        // Both are cleared in each round, so what the previous command left behind cannot satisfy
        // or spoil the checks for this one.
        main.answered.clear();
        main.performed.clear();
        EXPECT_FALSE(withWindow->answers(command));
        // Performed although not answered: the fake would record the call, so an empty list shows
        // that perform asks the window for itself and does not rely on the menu being disabled.
        withWindow->perform(command);
        EXPECT_TRUE(main.performed.empty());

        main.answered = {command};
        EXPECT_TRUE(withWindow->answers(command));
        // The window's answer has changed since the bar was last built, so it is rebuilt before
        // the enabled state is read.
        bar.rebuild();
        if (QAction* action = bar.actionFor(command)) { // the alternates (Show Inspector) have no item of their own
            EXPECT_TRUE(action->isEnabled());
        }
        withWindow->perform(command);
        // The command arrives once, together with the selected song.
        const std::vector<std::pair<MenuCommand, SongList>> expected{{command, {a}}};
        EXPECT_EQ(main.performed, expected);
    }
    // The others are the menu's own: a window that would carry out anything changes none of them.
    for (MenuCommand command : allMenuCommands()) {
        // Goes on to the commands that are not the main window's.
        if (std::find(windowCommands.begin(), windowCommands.end(), command) != windowCommands.end())
            continue;
        SCOPED_TRACE(::testing::PrintToString(command));
        main.answered.clear();
        // The answer is taken while the window answers nothing and again while it answers this
        // command. Either value is fine; it just must not change.
        const bool alone = withWindow->answers(command);
        main.answered = {command};
        EXPECT_EQ(withWindow->answers(command), alone);
    }
    // Without a window, none is answered.
    EXPECT_FALSE(actions->answers(MenuCommand::goToAlbum));
}

TEST_F(MenuWalkTest, MinimizeMinimisesTheWindowTheUserIsIn)
{
    window.show();
    window.activateWindow();
    // The service minimises the active window, so the test has to wait until this one really is
    // active; showing and activating it take effect through events.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    menuBar->actionFor(MenuCommand::minimizeWindow)->trigger();
    EXPECT_TRUE(window.isMinimized());
}

TEST_F(MenuWalkTest, ImportCommandsAskForFilesWithoutWaitingAndHandThemToTheOpenRoad)
{
    QTemporaryDir folder;
    // Each command must open the dialog in its own mode: several files for music, a directory for
    // a folder, and a single file for a playlist.
    const struct {
        MenuCommand command;
        const char* file;
        QFileDialog::FileMode mode;
    } cases[] = {{MenuCommand::importMusic, "song.flac", QFileDialog::ExistingFiles},
                 {MenuCommand::importFolder, "Albums", QFileDialog::Directory},
                 {MenuCommand::importPlaylist, "road.m3u", QFileDialog::ExistingFile}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(::testing::PrintToString(testCase.command));
        const QString path = folder.filePath(QString::fromLatin1(testCase.file));
        // The path has to exist, as a folder or a file to suit the mode, because QFileDialog does
        // not accept a missing entry when it asks for existing ones.
        if (testCase.mode == QFileDialog::Directory) {
            ASSERT_TRUE(QDir().mkpath(path));
        } else {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.close();
        }
        opened.clear();
        actions->perform(testCase.command); // returns at once: the dialog is window-modal
        // Taken by type from the window's children. This works because the dialog of the previous
        // round is deleted at the end of the loop; otherwise the old one could be found again.
        QPointer<QFileDialog> dialog = window.findChild<QFileDialog*>();
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        EXPECT_EQ(dialog->fileMode(), testCase.mode);
        // Nothing may be handed over while the dialog is merely open; the files follow when it is
        // accepted.
        EXPECT_TRUE(opened.isEmpty());
        dialog->setDirectory(folder.path());
        dialog->selectFile(path);
        // accept is protected in QFileDialog, so it is called by name through the meta-object
        // system.
        QMetaObject::invokeMethod(dialog, "accept"); // as the Open button does
        EXPECT_EQ(opened, QStringList{path});
        delete dialog.data(); // it deletes itself on close, later
    }
}

// A folder chosen in the music picker (the empty library's Add Music… too) is imported; one chosen for
// Go > Add Remote Folder… is connected instead.
TEST_F(MenuWalkTest, AFolderIsTakenByTheMusicPickerAndByAddRemoteFolder)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Albums"));
    ASSERT_TRUE(QDir().mkpath(path));
    const struct {
        MenuCommand command;
        const char* title;
        // Points at the fixture list the folder must reach, while `notTo` is the one that must
        // stay empty. The same folder and the same steps are used for both commands, so the
        // command alone decides the destination.
        QStringList* goesTo;
        QStringList* notTo;
    } cases[] = {{MenuCommand::importMusic, "Add Files…", &opened, &connected},
                 {MenuCommand::addRemoteFolder, "Add Remote Folder…", &connected, &opened}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(::testing::PrintToString(testCase.command));
        opened.clear();
        connected.clear();
        actions->perform(testCase.command);
        QPointer<QFileDialog> dialog = window.findChild<QFileDialog*>();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8(testCase.title));
        dialog->setDirectory(folder.path());
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept");
        EXPECT_EQ(*testCase.goesTo, QStringList{path});
        EXPECT_TRUE(testCase.notTo->isEmpty());
        // A plain file dialog that asks for files steps into a chosen folder and stays open. A
        // hidden dialog shows that the folder itself was taken as the answer.
        EXPECT_FALSE(dialog->isVisible());
        delete dialog.data();
    }
}

TEST_F(MenuWalkTest, ACancelledImportOpensNothing)
{
    actions->perform(MenuCommand::importMusic);
    QPointer<QFileDialog> dialog = window.findChild<QFileDialog*>();
    ASSERT_TRUE(dialog);
    // Closes the dialog by the cancel path, so the list must stay empty even though the command
    // itself ran.
    dialog->reject();
    EXPECT_TRUE(opened.isEmpty());
    delete dialog.data();
}

// Nearby sharing is off on a first start; the File menu's switch is the window's way to turn it on,
// and shows where it stands.
TEST_F(MenuWalkTest, NearbySharingIsTurnedOnAndOffFromTheFileMenu)
{
    // The steps below count on starting from off: the first trigger has to turn sharing on and the
    // second has to turn it off.
    ASSERT_FALSE(VeskKitCore::Defaults::boolFor(DefaultsKey::enableMultipeer()));
    menuBar->rebuild();
    QAction* item = menuBar->actionFor(MenuCommand::toggleNearbySharing);
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isEnabled());
    EXPECT_FALSE(item->isChecked());
    item->trigger();
    EXPECT_TRUE(VeskKitCore::Defaults::boolFor(DefaultsKey::enableMultipeer()));
    menuBar->rebuild();
    // Looked up again, since a rebuild may replace the actions and leave the earlier pointer
    // stale. The new check mark comes from the stored setting, not from the click.
    item = menuBar->actionFor(MenuCommand::toggleNearbySharing);
    EXPECT_TRUE(item->isChecked());
    item->trigger();
    EXPECT_FALSE(VeskKitCore::Defaults::boolFor(DefaultsKey::enableMultipeer()));
}

// The browser server's items are answered once the program hands its switch in: the switch starts a
// run, whose address the second item copies.
TEST_F(MenuWalkTest, TheBrowserServerIsSwitchedOnAndItsAddressCopiedFromTheFileMenu)
{
    ASSERT_TRUE(QDir().mkpath(home.musicFolder() + QStringLiteral("/Tolva")));
    // Listening on port 0 lets the system choose a free port. The probe is closed again before the
    // number is stored as the server's port, because the server could not bind it while the probe
    // held it.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::AnyIPv4, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    VeskKitCore::Defaults::setInteger(port, FileServer::Settings::portKey());
    // The importer is an empty weak pointer: this test switches the server and reads its address,
    // and imports nothing.
    auto server = std::make_shared<FileServer::FileServerSwitch>(std::weak_ptr<LocalFileImporter>());
    server->observe();
    MenuActions::Services services;
    services.fileServer = server;
    auto withServer = std::make_shared<MenuActions>(services);
    EXPECT_TRUE(withServer->answers(MenuCommand::toggleFileServer));
    // While the server is off there is no address to copy, so this command is unanswered although
    // the switch is already there.
    EXPECT_FALSE(withServer->answers(MenuCommand::copyFileServerAddress));
    withServer->perform(MenuCommand::toggleFileServer);
    // The server comes up through the event loop, not within perform. Waiting for the address as
    // well as the on state matters, because the address is dereferenced below.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return server->isOn() && server->address(); }));
    EXPECT_TRUE(withServer->menuState().fileServerOn);
    ASSERT_TRUE(withServer->answers(MenuCommand::copyFileServerAddress));
    withServer->perform(MenuCommand::copyFileServerAddress);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), server->address()->toString());
    withServer->perform(MenuCommand::toggleFileServer);
    // Waits for the run to end before the test's objects are destroyed.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !server->isOn(); }));
}

// The name nearby devices see is set from the File menu; a blank one is refused and asked again.
TEST_F(MenuWalkTest, TheDevicesNameIsSetFromTheFileMenu)
{
    const VeskKitCore::Defaults::Key peerName(QStringLiteral("Peer Name"));
    ASSERT_TRUE(actions->answers(MenuCommand::renamePeer));
    actions->perform(MenuCommand::renamePeer);
    QPointer<QInputDialog> dialog = window.findChild<QInputDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_FALSE(dialog->textValue().isEmpty()); // the name in use
    // Spaces alone are not an empty string, so this shows that the name is judged without its
    // surrounding blanks.
    dialog->setTextValue(QStringLiteral("   "));
    dialog->accept();
    // The pointer is tested first because a refused name must leave the dialog both alive and on
    // the screen.
    EXPECT_TRUE(dialog && dialog->isVisible());
    // The refused name was not stored, and neither was the name the dialog offered at the start.
    EXPECT_FALSE(VeskKitCore::Defaults::stringFor(peerName).has_value());
    dialog->setTextValue(QStringLiteral("Kitchen"));
    // The same dialog is accepted a second time, so a refusal must leave it fully usable.
    dialog->accept();
    EXPECT_EQ(VeskKitCore::Defaults::stringFor(peerName).value_or(QString()), QStringLiteral("Kitchen"));
    // The dialog is deleted through a deferred event, which waits for an event loop that does not
    // run here. Sending those events now carries out the deletion, and the QPointer turns null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog);
}

} // namespace
