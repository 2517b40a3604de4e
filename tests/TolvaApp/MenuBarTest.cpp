// The menu bar: key commands checked against the moment they run, unanswered commands disabled and never sent.
#include "Tolva/Shell/MenuBar.h"

#include "TolvaCore/Shell/MenuCommandPrinting.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace Tolva;

// Runs the real menu bar on a live window against a recording command handler and checks what
// reached that handler. The menu bar reads state, after and unanswered; what it sends lands in
// performed, or in onPlaylists when a playlist goes with the command. A test changes the first
// group, then rebuilds the bar, emits a menu's aboutToShow or presses a key, and compares the
// recorded lists. Key presses depend on an active window and on which widget has focus, so the
// fixture waits for activation before a test body starts.
class RecordingCommands : public MenuCommandHandling {
public:
    MenuModel::MenuState menuState() const override { return state; }
    MenuModel::AfterSongState afterSongState() const override { return after; }
    void perform(MenuCommand command) override { performed.push_back(command); }
    void performOnPlaylist(MenuCommand command, std::size_t playlist) override
    {
        onPlaylists.emplace_back(command, playlist);
    }
    // While unanswered is empty every command counts as answered, so a test names only the
    // commands it wants refused.
    bool answers(MenuCommand command) const override { return !unanswered.contains(command); }

    MenuModel::MenuState state;
    MenuModel::AfterSongState after;
    std::vector<MenuCommand> performed;
    // Kept apart from performed so that a test can tell which of the two entry points a menu item
    // used.
    std::vector<std::pair<MenuCommand, std::size_t>> onPlaylists;
    std::set<MenuCommand> unanswered;
};

class MenuBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* central = new QWidget;
        auto* layout = new QVBoxLayout(central);
        field_ = new QLineEdit;
        other_ = new QWidget;
        // This widget takes focus but no text, so a key pressed here is left for the menu's key
        // commands.
        other_->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(field_);
        layout->addWidget(other_);
        // The window takes ownership of the central widget and, through it, of both children, so
        // field_ and other_ stay valid as long as window_ does.
        window_.setCentralWidget(central);
        menuBar_ = std::make_unique<MenuBar>(window_.menuBar(), commands_);
        window_.show();
        window_.activateWindow();
        // Focus and window shortcuts work only in the active window. A failure here ends SetUp
        // fatally, and the test body does not run.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    }

    std::shared_ptr<RecordingCommands> commands_ = std::make_shared<RecordingCommands>();
    QMainWindow window_;
    QLineEdit* field_ = nullptr;
    QWidget* other_ = nullptr;
    // Declared after window_, so it is destroyed first, while the QMenuBar it was built on still
    // exists.
    std::unique_ptr<MenuBar> menuBar_;
};

TEST_F(MenuBarTest, SpaceAndBackspaceBelongToATextFieldWithFocus)
{
    field_->setFocus();
    // The text goes "a", "a ", "a". Had the menu taken only the Space, the Backspace would have
    // emptied the field; had it taken either key, performed would not be empty.
    QTest::keyClick(field_, Qt::Key_A);
    QTest::keyClick(field_, Qt::Key_Space);
    QTest::keyClick(field_, Qt::Key_Backspace);
    EXPECT_TRUE(commands_->performed.empty());
    EXPECT_EQ(field_->text(), QStringLiteral("a"));

    other_->setFocus();
    QTest::keyClick(other_, Qt::Key_Space);
    EXPECT_EQ(commands_->performed, std::vector<MenuCommand>{MenuCommand::playPause});
}

TEST_F(MenuBarTest, ControlPeriodStopsAndEscapeDoesNot)
{
    other_->setFocus();
    // Escape goes first and is expected to add nothing: the list compared below must hold the one
    // stop from Control+Period.
    QTest::keyClick(other_, Qt::Key_Escape);
    QTest::keyClick(other_, Qt::Key_Period, Qt::ControlModifier);
    EXPECT_EQ(commands_->performed, std::vector<MenuCommand>{MenuCommand::stop});
}

TEST_F(MenuBarTest, AKeyCommandIsCheckedAgainstTheMomentBeforeItRuns)
{
    other_->setFocus();
    // With nothing selected, neither key command may reach the handler.
    QTest::keyClick(other_, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(other_, Qt::Key_I, Qt::ControlModifier);
    EXPECT_TRUE(commands_->performed.empty());
    commands_->state.selectionIsEmpty = false;
    commands_->state.targetSongCount = 2;
    menuBar_->rebuild();
    QTest::keyClick(other_, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(other_, Qt::Key_I, Qt::ControlModifier);
    // The same two keys now arrive once each, in the order pressed.
    EXPECT_EQ(commands_->performed,
              (std::vector<MenuCommand>{MenuCommand::newPlaylistFromSelection, MenuCommand::getInfo}));
}

// The selection announces no change the menu bar hears: a key command must not wait for a rebuild.
TEST_F(MenuBarTest, AKeyCommandFollowsASelectionMadeWithoutARebuild)
{
    // Top-level menus are found by position counted from 0, so adding or moving one before this
    // shifts the index.
    QMenu* songMenu = window_.menuBar()->actions().at(4)->menu();
    // Emitting the signal runs the menu's opening work at once, without a popup that would grab
    // the keyboard.
    emit songMenu->aboutToShow();
    EXPECT_FALSE(menuBar_->actionFor(MenuCommand::getInfo)->isEnabled()) << "nothing selected as the menu opens";
    // A disabled QAction ignores its shortcut. Get Info was disabled while the menu was open, so
    // after closing it must not stay that way, or the key press below would be lost.
    emit songMenu->aboutToHide();
    commands_->state.selectionIsEmpty = false;
    commands_->state.targetSongCount = 1;
    other_->setFocus();
    QTest::keyClick(other_, Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(commands_->performed, std::vector<MenuCommand>{MenuCommand::getInfo});
}

TEST_F(MenuBarTest, AMenuShowsTheStateOfTheMomentItOpens)
{
    QAction* like = menuBar_->actionFor(MenuCommand::likeSong);
    ASSERT_TRUE(like);
    EXPECT_FALSE(like->isEnabled());
    commands_->state.targetSongCount = 1;
    QMenu* songMenu = window_.menuBar()->actions().at(4)->menu();
    emit songMenu->aboutToShow();
    // Looked up again rather than reusing the earlier pointer, so the check holds even if opening
    // the menu replaced the action.
    like = menuBar_->actionFor(MenuCommand::likeSong);
    ASSERT_TRUE(like);
    EXPECT_TRUE(like->isEnabled());
}

TEST_F(MenuBarTest, AfterThisSongIsBuiltWhenItOpens)
{
    commands_->after.currentSongHasAlbum = true;
    QMenu* playback = window_.menuBar()->actions().at(6)->menu();
    QMenu* after = nullptr;
    for (QAction* action : playback->actions()) {
        // The submenu is matched by the text menuText gives for its title, so its position inside
        // the playback menu does not matter.
        if (action->menu() && action->text() == menuText({QStringLiteral("After This Song"), QStringLiteral("PlayerView"), {}, false, {}}))
            after = action->menu();
    }
    ASSERT_TRUE(after);
    // Before the submenu opens its commands have no action at all, not merely a disabled one.
    EXPECT_FALSE(menuBar_->actionFor(MenuCommand::afterContinueAlbum));
    emit after->aboutToShow();
    ASSERT_TRUE(menuBar_->actionFor(MenuCommand::afterContinueAlbum));
    menuBar_->actionFor(MenuCommand::afterContinueAlbum)->trigger();
    EXPECT_EQ(commands_->performed, std::vector<MenuCommand>{MenuCommand::afterContinueAlbum});

    // A playlist's item names the playlist by its place in the list the submenu was built from.
    commands_->after.playlists = {{QStringLiteral("Empty"), 0}, {QStringLiteral("Road"), 1}};
    // A second opening must pick up the playlists set since the first one.
    emit after->aboutToShow();
    ASSERT_TRUE(menuBar_->actionFor(MenuCommand::afterPlayPlaylist));
    menuBar_->actionFor(MenuCommand::afterPlayPlaylist)->trigger();
    // Empty holds place 0 and Road place 1. The index sent is 1, so places count from 0 over the
    // whole list, Empty included.
    const std::vector<std::pair<MenuCommand, std::size_t>> expected{{MenuCommand::afterPlayPlaylist, 1}};
    EXPECT_EQ(commands_->onPlaylists, expected);
    // Still the one command from before: the playlist choice went through performOnPlaylist and
    // not through perform as well.
    EXPECT_EQ(commands_->performed.size(), 1u);
}

TEST_F(MenuBarTest, ShuffleAndRepeatModesAreExclusiveChoices)
{
    const struct {
        std::vector<MenuCommand> commands;
    } groups[] = {{{MenuCommand::shuffleOff, MenuCommand::shuffleOn}},
                  {{MenuCommand::repeatOff, MenuCommand::repeatAll, MenuCommand::repeatOne}}};
    QList<QActionGroup*> seen;
    for (const auto& group : groups) {
        QActionGroup* choices = nullptr;
        for (MenuCommand command : group.commands) {
            SCOPED_TRACE(::testing::PrintToString(command));
            QAction* action = menuBar_->actionFor(command);
            ASSERT_TRUE(action);
            ASSERT_TRUE(action->actionGroup());
            EXPECT_TRUE(action->actionGroup()->isExclusive());
            // The first command's group becomes the reference that the rest of its set must share.
            if (!choices)
                choices = action->actionGroup();
            EXPECT_EQ(action->actionGroup(), choices);
        }
        // Equal sizes, 2 for shuffle and 3 for repeat, show that no other action sits in the
        // group, where choosing it would uncheck a mode.
        EXPECT_EQ(std::size_t(choices->actions().size()), group.commands.size());
        // Shuffle and repeat need separate groups: in a shared exclusive one, choosing a repeat
        // mode would clear the shuffle choice.
        EXPECT_FALSE(seen.contains(choices));
        seen << choices;
    }
    EXPECT_FALSE(menuBar_->actionFor(MenuCommand::stop)->actionGroup());
}

// Whatever the model enables, a command the program does not answer is disabled and never sent.
TEST_F(MenuBarTest, ACommandNothingAnswersIsDisabledAndNotSent)
{
    commands_->unanswered = {MenuCommand::stop, MenuCommand::openSearch};
    // The answers changed after the bar was built, so it is rebuilt before the enabled flags are
    // read.
    menuBar_->rebuild();
    EXPECT_FALSE(menuBar_->actionFor(MenuCommand::stop)->isEnabled());
    EXPECT_FALSE(menuBar_->actionFor(MenuCommand::openSearch)->isEnabled());
    // A command that is still answered stays enabled, so the two above are off because of
    // unanswered and not because the whole bar is.
    EXPECT_TRUE(menuBar_->actionFor(MenuCommand::nextTrack)->isEnabled());
    other_->setFocus();
    QTest::keyClick(other_, Qt::Key_Period, Qt::ControlModifier);
    QTest::keyClick(other_, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(commands_->performed.empty());
}

TEST_F(MenuBarTest, CommandsStopWhenTheProgramSideIsGone)
{
    QAction* stop = menuBar_->actionFor(MenuCommand::stop);
    // Drops the fixture's reference while the menu bar and its actions live on. The test passes if
    // triggering the action afterwards does no harm.
    commands_.reset();
    stop->trigger(); // nothing to reach, nothing happens
    SUCCEED();
}

} // namespace
