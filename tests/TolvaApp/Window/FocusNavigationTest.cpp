// Keyboard focus between sidebar and panes: no wrapping, type-ahead, previews only where the focus rests.
#include "Tolva/Common/FocusNavigationManager.h"
#include "Tolva/Window/InspectorColumn.h"
#include "Tolva/Window/RegularContentViewController.h"

#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaModel/Library/SearchFolding.h"

#include "Support/TemporaryHome.h"
#include "Support/VirtualTime.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;

// A list column of titled songs, one section.
class FakeColumn : public QWidget, public FocusNavigable {
public:
    // Row n is songs[n], and the section is 0 throughout; the paths below rely on both.
    explicit FakeColumn(const QStringList& titles)
    {
        for (const QString& title : titles)
            songs.push_back(std::make_shared<Song>(Song::Parameters{.title = title}));
    }

    // Counts each call, even one without a focused item, so a test can also see that no call came.
    bool activateFocusedItem() override
    {
        ++activations;
        return focused.has_value();
    }
    std::optional<FocusPath> focusedIndexPath() const override { return focused; }
    // Takes the path without checking its range, so it has to name an existing row before
    // focusedEntities is called.
    void requestFocusAt(const FocusPath& path, bool) override { focused = path; }
    void setFocusColumnActive(bool isActive) override { active = isActive; }
    std::vector<MediaEntityPtr> focusedEntities() const override
    {
        // A test can put albums or repeated songs in here; they then stand in for the focused row.
        if (!extraEntities.empty())
            return extraEntities;
        if (!focused)
            return {};
        return {songs[std::size_t(focused->row)]};
    }
    std::optional<FocusPath> firstFocusableIndexPath() const override
    {
        return songs.empty() ? std::nullopt : std::optional<FocusPath>(FocusPath{0, 0});
    }
    // Needs a focused item, since the row is read without a check.
    void previewFocusedItem() override { previews.push_back(focused->row); }
    // Looks from the row after `after`, or from the top without one, down to the end and does not
    // wrap. The titles are folded here but the text is not, so it has to arrive folded: "b" after
    // row 0 finds Banana in row 1.
    std::optional<FocusPath> indexPathForTypeAheadMatching(const QString& text, const std::optional<FocusPath>& after) const override
    {
        for (int row = after ? after->row + 1 : 0; row < int(songs.size()); ++row)
            if (foldedForSearch(songs[std::size_t(row)]->title().value_or(QString())).startsWith(text))
                return FocusPath{0, row};
        return std::nullopt;
    }
    // Without a starting point, stepping lands on the first item. A step past either end gives
    // nothing, so from row 0 a step of -1 has no target.
    std::optional<FocusPath> indexPathSteppingFrom(const std::optional<FocusPath>& from, int by) const override
    {
        if (!from)
            return firstFocusableIndexPath();
        const int row = from->row + by;
        return row >= 0 && row < int(songs.size()) ? std::optional<FocusPath>(FocusPath{0, row}) : std::nullopt;
    }

    SongList songs;
    std::optional<FocusPath> focused;
    bool active = false;
    std::vector<int> previews;
    std::vector<MediaEntityPtr> extraEntities;
    int activations = 0;
};

class FocusNavigationTest : public ::testing::Test {
protected:
    FocusNavigationTest()
    {
        // Banana, Berry and Beet share their first letter and the last two their second, which the
        // type-ahead cases need; Émile tests the folding of accents.
        panes.push_back(std::make_unique<FakeColumn>(QStringList{"Apple", "Banana", "Berry", "Beet", "Cherry"}));
        panes.push_back(std::make_unique<FakeColumn>(QStringList{"Echo", "Émile", "Zebra"}));
    }

    // The layout is made of functions, not values, so a manager sees panes that a test adds,
    // closes or replaces after building it. The last two functions record which pane a preview
    // came from and which songs were announced.
    FocusNavigationManager::Layout layout()
    {
        return {[this] { return &sidebar; }, [this] { return int(panes.size()); },
                [this](int i) -> QWidget* { return panes[std::size_t(i)].get(); }, [this](int i) { origins.push_back(i); },
                [this](const SongList& songs) { selections.push_back(songs); }};
    }

    TestSupport::VirtualTime time;
    QListView sidebar;
    std::vector<std::unique_ptr<FakeColumn>> panes;
    std::vector<int> origins;
    std::vector<SongList> selections;
};

TEST_F(FocusNavigationTest, LeftAndRightMoveBetweenTheSidebarAndThePanesWithoutWrapping)
{
    FocusNavigationManager manager(layout());
    EXPECT_TRUE(manager.focusedColumn().isSidebar());
    // Already at the left edge, so the move changes nothing.
    manager.moveFocusHorizontally(-1);
    EXPECT_TRUE(manager.focusedColumn().isSidebar());
    manager.moveFocusHorizontally(1);
    EXPECT_EQ(manager.focusedColumn(), FocusColumn::paneAt(0));
    EXPECT_TRUE(panes[0]->active);
    EXPECT_EQ(panes[0]->focused, (FocusPath{0, 0})); // the first item takes the focus
    manager.moveFocusHorizontally(1);
    EXPECT_EQ(manager.focusedColumn(), FocusColumn::paneAt(1));
    // Only one pane is active at a time: the second took the keyboard, so the first has to give it
    // up.
    EXPECT_FALSE(panes[0]->active);
    // There is no third pane, so the focus stays in the last one.
    manager.moveFocusHorizontally(1);
    EXPECT_EQ(manager.focusedColumn(), FocusColumn::paneAt(1));
    manager.moveFocusHorizontally(-1);
    manager.moveFocusHorizontally(-1);
    EXPECT_TRUE(manager.focusedColumn().isSidebar());
}

TEST_F(FocusNavigationTest, AFocusedPaneThatWasClosedSendsTheNextMoveToTheSidebar)
{
    FocusNavigationManager manager(layout());
    manager.focus(FocusColumn::paneAt(1));
    panes.pop_back();
    // The focus still names pane 1 while only pane 0 is left. A move falls back to the sidebar,
    // unlike the request for a target further down, which settles on the last pane.
    manager.moveFocusHorizontally(1);
    EXPECT_TRUE(manager.focusedColumn().isSidebar());

    panes.push_back(std::make_unique<FakeColumn>(QStringList{"Echo"}));
    manager.focus(FocusColumn::paneAt(1));
    panes.pop_back();
    EXPECT_EQ(manager.currentFocusTarget(), panes[0].get()); // the last pane stands in
    EXPECT_EQ(manager.focusedColumn(), FocusColumn::paneAt(0));
}

// The pause comes before the last key only; the earlier keys follow each other without delay.
struct TypeAheadCase {
    std::vector<const char*> keys;
    double pauseBeforeLast;
    int expectedRow;
    bool consumed;
};

class TypeAheadTest : public FocusNavigationTest, public ::testing::WithParamInterface<TypeAheadCase> {};

TEST_P(TypeAheadTest, TypedLettersFindTheItemWithinTheResetTime)
{
    FocusNavigationManager manager(layout());
    // Focusing the pane puts the focus on row 0, from which the expected rows are counted.
    manager.focus(FocusColumn::paneAt(0));
    bool consumed = false;
    for (std::size_t i = 0; i < GetParam().keys.size(); ++i) {
        if (i + 1 == GetParam().keys.size())
            time.advanceSeconds(GetParam().pauseBeforeLast);
        // Overwritten with each key, so the check below concerns the last one.
        consumed = manager.handleTypeAhead(QString::fromUtf8(GetParam().keys[i]));
    }
    EXPECT_EQ(consumed, GetParam().consumed);
    EXPECT_EQ(panes[0]->focused->row, GetParam().expectedRow);
}

// With "b" then "e", the first key moves to Banana (1), and "be" is then sought from the top and
// finds Berry (2). A repeated "b" steps on from the focused item instead: 1, 2, 3. The pauses of
// 2.4 and 2.6 seconds lie on either side of the reset time: after 2.6, "c" stands alone and finds
// Cherry (4); after 2.4, "bc" matches nothing, yet the key is still consumed.
INSTANTIATE_TEST_SUITE_P(Keys, TypeAheadTest,
                         ::testing::Values(TypeAheadCase{{"b", "e"}, 0.0, 2, true},        // "be" from the start
                                           TypeAheadCase{{"b"}, 0.0, 1, true},             // after the focused item
                                           TypeAheadCase{{"b", "b", "b"}, 0.0, 3, true},   // cycling through b
                                           TypeAheadCase{{"b", "e", "e"}, 0.0, 3, true},   // "bee"
                                           TypeAheadCase{{"b", "c"}, 2.6, 4, true},        // the buffer emptied
                                           TypeAheadCase{{"b", "c"}, 2.4, 1, true},        // "bc": no match, stays
                                           TypeAheadCase{{"B"}, 0.0, 1, true},             // case ignored
                                           TypeAheadCase{{" "}, 0.0, 0, false},            // left to others
                                           TypeAheadCase{{"-"}, 0.0, 0, false}));

TEST_F(FocusNavigationTest, AnAccentedCapitalIsTypedAsItsPlainLetter)
{
    FocusNavigationManager manager(layout());
    manager.focus(FocusColumn::paneAt(1));
    // Echo in row 0 has the focus and the search starts after it, so the folded "e" finds Émile in
    // row 1.
    EXPECT_TRUE(manager.handleTypeAhead(QStringLiteral("É")));
    EXPECT_EQ(manager.typeAheadBuffer(), QStringLiteral("e"));
    EXPECT_EQ(panes[1]->focused->row, 1);
    EXPECT_FALSE(FocusNavigationManager(layout()).handleTypeAhead(QStringLiteral("a"))); // the sidebar types nothing
}

TEST_F(FocusNavigationTest, ThePreviewFollowsOnlyWhereTheFocusRestsAndIsNotRepeated)
{
    FocusNavigationManager manager(layout());
    manager.focus(FocusColumn::paneAt(0));
    // Three steps go from row 0 to row 3, each soon enough after the last to put the preview off
    // again.
    for (int step = 0; step < 3; ++step) {
        manager.stepFocus(1);
        time.advanceSeconds(0.05);
    }
    EXPECT_TRUE(panes[0]->previews.empty());
    time.advanceSeconds(FocusNavigationManager::previewDelay);
    // Rows 1 and 2 were only passed through, so they are not previewed.
    EXPECT_EQ(panes[0]->previews, std::vector<int>{3});
    EXPECT_EQ(origins, std::vector<int>{0}); // what the preview opens replaces the panes after this one

    // Passes over row 2 and returns to row 3 before the delay is over, so nothing new is due.
    manager.stepFocus(-1);
    manager.stepFocus(1); // back where it was previewed
    time.advanceSeconds(1);
    EXPECT_EQ(panes[0]->previews, std::vector<int>{3});

    manager.focusPaneAfterClick(0); // a click opened it already
    time.advanceSeconds(1);
    EXPECT_EQ(panes[0]->previews, std::vector<int>{3});
}

TEST_F(FocusNavigationTest, APreviewEntryGoesWithItsScreen)
{
    FocusNavigationManager manager(layout());
    manager.focus(FocusColumn::paneAt(0));
    manager.stepFocus(1);
    time.advanceSeconds(1);
    ASSERT_EQ(panes[0]->previews, std::vector<int>{1});
    // A new screen at the same place (possibly at the same address) starts with nothing previewed.
    panes[0] = std::make_unique<FakeColumn>(QStringList{"Apple", "Banana"});
    manager.focusPaneAfterClick(0);
    // Set on the column directly, without the manager, so the preview has to be asked for in the
    // next line.
    panes[0]->focused = FocusPath{0, 1};
    manager.schedulePreview();
    time.advanceSeconds(1);
    // The new pane has its own empty list, so the 1 is a second preview of the same row. Had the
    // manager kept its entry for the old pane, the list would still be empty.
    EXPECT_EQ(panes[0]->previews, std::vector<int>{1});
}

TEST_F(FocusNavigationTest, SelectedSongsAreAnnouncedOnlyWhenTheyChangeAndListedOnce)
{
    FocusNavigationManager manager(layout());
    manager.focus(FocusColumn::paneAt(0));
    // Focusing the pane selects its first item, which makes the first announcement.
    ASSERT_EQ(selections.size(), 1u);
    manager.focus(FocusColumn::paneAt(0)); // the same song: nothing new
    EXPECT_EQ(selections.size(), 1u);

    const SongList songs = panes[0]->songs;
    auto album = std::make_shared<Album>(QStringLiteral("Fruit"), QStringLiteral("Grove"), SongList{songs[1], songs[2]}, false, 0, std::nullopt);
    // The album holds songs[1] and songs[2], so songs[2] turns up twice; the result keeps the
    // order of first appearance: 2, 1, 4.
    panes[0]->extraEntities = {songs[2], album, songs[4]};
    EXPECT_EQ(manager.focusedSongs(), (SongList{songs[2], songs[1], songs[4]})); // songs[2] once
}

TEST_F(FocusNavigationTest, WhileTheInspectorIsEditedNextItemMovesTheListButNotTheKeyboard)
{
    FocusNavigationManager manager(layout());
    manager.focus(FocusColumn::paneAt(0));
    manager.setInspectorFocused(true);
    // The pane gives up the keyboard but remains the column that stepFocus moves in.
    EXPECT_FALSE(panes[0]->active);
    manager.stepFocus(1);
    EXPECT_EQ(panes[0]->focused->row, 1);
    // The step is announced as usual, so the inspector can follow to the next song while it is
    // being edited.
    EXPECT_EQ(selections.back(), SongList{panes[0]->songs[1]});
    manager.setInspectorFocused(false);
    EXPECT_TRUE(panes[0]->active);
}

TEST_F(FocusNavigationTest, InTheWindowRightLeavesTheSidebarForTheFirstPaneAndTypedLettersFindItems)
{
    TestSupport::TemporaryHome home;
    SongList menuSelection;
    WindowServices services;
    services.inBackground = [](std::function<void()> work) { work(); };
    // menuSelection is captured by reference and declared before the content, so it outlives the
    // object that writes to it.
    services.selectSongs = [&menuSelection](const SongList& songs) { menuSelection = songs; };
    FakeColumn* albums = nullptr;
    auto pages = std::make_shared<PageFactories>();
    pages->section = [&albums](LibrarySection, const WindowServices&) {
        albums = new FakeColumn(QStringList{"Apple", "Banana", "Cherry"});
        // A plain QWidget takes no keyboard focus unless it is given a policy.
        albums->setFocusPolicy(Qt::StrongFocus);
        return albums;
    };
    pages->inspector = [](const SongList&, const WindowServices&) {
        auto* page = new QWidget;
        new QLineEdit(page);
        return page;
    };
    services.pages = pages;
    RegularContentViewController content(services);
    content.resize(1000, 600);
    content.show();
    time.runPending();
    content.select(QStringLiteral("Albums"));
    ASSERT_TRUE(albums);
    content.sidebar()->setFocus();
    QTest::keyClick(content.sidebar(), Qt::Key_Right);
    EXPECT_EQ(content.focusManager().focusedColumn(), FocusColumn::paneAt(0));
    EXPECT_EQ(albums->focused, (FocusPath{0, 0}));
    EXPECT_EQ(menuSelection, SongList{albums->songs[0]}); // the menu's commands and the inspector follow
    EXPECT_EQ(content.selectedSongs(), menuSelection);

    QKeyEvent typed(QEvent::KeyPress, Qt::Key_C, Qt::NoModifier, QStringLiteral("c"));
    // The content is found from the widget that received the key. "c" then moves from Apple to
    // Cherry in row 2.
    EXPECT_TRUE(RegularContentViewController::handleKeyPress(&typed, albums));
    EXPECT_EQ(albums->focused, (FocusPath{0, 2}));
    QKeyEvent command(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QStringLiteral("a"));
    // With Control held, the key is a command and not typed text, so it is left to others.
    EXPECT_FALSE(RegularContentViewController::handleKeyPress(&command, albums));
    // This is the fixture's own list, not the content's sidebar, so no content is found above it.
    EXPECT_FALSE(RegularContentViewController::handleKeyPress(&typed, &sidebar)); // not in a window's content

    // Steps back from Cherry to Banana; the pending work is run before the selection is checked.
    content.stepItem(-1);
    time.runPending();
    EXPECT_EQ(albums->focused, (FocusPath{0, 1}));
    EXPECT_EQ(menuSelection, SongList{albums->songs[1]});
    QTest::keyClick(albums, Qt::Key_Return); // nothing in the list used it: the focused item opens
    EXPECT_EQ(albums->activations, 1);

    // The column is shown first, so that its page and the field in it exist when they are looked
    // up.
    content.inspector()->showColumn();
    auto* field = content.inspector()->page()->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return); // an edit in the inspector is no command to the list
    // Still the one activation from the Return pressed in the list.
    EXPECT_EQ(albums->activations, 1);
}

} // namespace
