// The settings window: every row reached and worked by keyboard, a switch shows what it governs.
#include "Tolva/Settings/SettingsCardDelegate.h"
#include "Tolva/Settings/SettingsHeader.h"
#include "Tolva/Settings/SettingsPage.h"
#include "Tolva/Settings/SettingsRowsModel.h"
#include "Tolva/Settings/SettingsWindow.h"

#include "Support/EventLoop.h"
#include "Support/TemporaryHome.h"
#include "Support/VirtualTime.h"

#include "TolvaCore/Shell/SettingsTree.h"
#include "VeskKit/Pane/PaneNavigationController.h"
#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/Dispatch.h"

#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

namespace SettingsWindowTesting {

using namespace Tolva;
using Kind = PreferenceNode::Kind;
using VeskKitCore::Defaults;

// Builds small preference trees, shows them in a real settings window, and works the rows with
// simulated keys and clicks, reading the results back from the stored defaults. The fixture holds
// the nodes and the tree; page() turns the tree into a window, so a test changes the tree before
// calling it. Rows are then looked up by node, and virtual time is run forward to let delayed
// updates happen. Separate tests cover the choice of a colour from stored values and the throttled
// counting of the header's figures.
PreferenceNodePtr made(Kind kind, const QString& title, const QString& key = {})
{
    auto node = std::make_shared<PreferenceNode>();
    node->kind = kind;
    node->title = title;
    node->key = key;
    return node;
}

// A group is made without a key, since it stores nothing itself; the children are moved into it.
PreferenceNodePtr group(const QString& title, PreferenceTree children)
{
    auto node = made(Kind::group, title);
    node->children = std::move(children);
    return node;
}

// A colour row uses two keys: key holds the colour itself and optionKey its index in this list.
// The order matters to the tests: blue is 2, magenta 4 and yellow 5.
PreferenceNodePtr colours()
{
    auto node = made(Kind::colorOption, QStringLiteral("Colour"), QStringLiteral("colour"));
    node->optionKey = QStringLiteral("colourIndex");
    for (const char* name : {"red", "green", "blue", "cyan", "magenta", "yellow"})
        node->colorOptions.push_back({QString::fromLatin1(name), QColor(QString::fromLatin1(name))});
    return node;
}

class SettingsWindowTest : public ::testing::Test {
protected:
    // Builds the tree without a window, so that a test can still add to it or replace it. The
    // choice inside a group is one row, found with option -1, while the choice at the top level
    // has a row for each option, found with its option index.
    void SetUp() override
    {
        switcher = made(Kind::boolean, QStringLiteral("Switch"), QStringLiteral("switchKey"));
        choice = made(Kind::multipleChoice, QStringLiteral("Choice"), QStringLiteral("choiceKey"));
        choice->optionLabels = {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")};
        variants = made(Kind::themeStyle, QStringLiteral("Theme"), QStringLiteral("variantKey"));
        variants->optionLabels = {QStringLiteral("Black"), QStringLiteral("Grey")};
        colour = colours();
        disabled = made(Kind::action, QStringLiteral("Update Now"));
        disabled->enabled = false;
        // The counter shows whether the action ran; the node starts disabled.
        disabled->action = [this] { ++runs; };
        sub = group(QStringLiteral("More"), {made(Kind::boolean, QStringLiteral("Inner"), QStringLiteral("innerKey"))});
        options = made(Kind::multipleChoice, QStringLiteral("Section"), QStringLiteral("sectionKey"));
        options->optionLabels = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
        tree = {group(QStringLiteral("First"), {switcher, choice, variants, colour, disabled, sub}), options};
    }

    // Call this once the tree is final and before rowOf(), press(), clickAt() or rectOf(), which
    // go through the window made here. The page belongs to the window.
    SettingsPage* page()
    {
        window = std::make_unique<SettingsWindow>(tree, nullptr, nullptr, nullptr);
        window->resize(640, 900);
        window->show();
        return window->rootPage();
    }

    // Finds the row of a node, or of one of its options, skipping headers because a header can
    // carry the same node as a row. Gives -1 when there is no such row.
    int rowOf(const PreferenceNodePtr& node, int option = -1) const
    {
        const SettingsRowsModel* rows = window->rootPage()->rows();
        for (int row = 0; row < rows->rowCount(); ++row)
            // Groups are resolved into copies: they are found by title.
            if ((rows->row(row).node == node || (node->kind == Kind::group && rows->row(row).node->title == node->title))
                && rows->row(row).option == option && rows->row(row).kind != SettingsRowsModel::RowKind::header)
                return row;
        return -1;
    }

    // Makes the row current first, because the key acts on the list's current row.
    void press(int row, Qt::Key key)
    {
        QListView* list = window->rootPage()->list();
        list->setCurrentIndex(list->model()->index(row, 0));
        QTest::keyClick(list, key);
    }

    // The point is in viewport coordinates, the same ones that rectOf() returns.
    void clickAt(int row, QPoint point)
    {
        QListView* list = window->rootPage()->list();
        list->scrollTo(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, point);
    }

    QRect rectOf(int row) const
    {
        QListView* list = window->rootPage()->list();
        return list->visualRect(list->model()->index(row, 0));
    }

    // Members are destroyed in reverse order, so the window goes before the tree, the virtual time
    // and the home it was used with.
    TestSupport::TemporaryHome home;
    TestSupport::VirtualTime time;
    PreferenceNodePtr switcher, choice, variants, colour, disabled, sub, options;
    PreferenceTree tree;
    std::unique_ptr<SettingsWindow> window;
    int runs = 0;
};

TEST_F(SettingsWindowTest, KeysWorkEachControlAndWriteItsKey)
{
    page();
    struct Step {
        PreferenceNodePtr node;
        int option;
        Qt::Key key;
        const char* storedKey;
        qint64 expected;
    };
    // The steps build on each other. The choice goes from 0 to 1, then 2, and Right wraps it from
    // the last of three back to 0. Left from 0 wraps the two variants to 1. The colour starts at
    // its default, 4, so Right gives 5.
    const Step steps[] = {
        {switcher, -1, Qt::Key_Space, "switchKey", 1},
        {switcher, -1, Qt::Key_Left, "switchKey", 0},
        {choice, -1, Qt::Key_Right, "choiceKey", 1},
        {choice, -1, Qt::Key_Return, "choiceKey", 2},
        {choice, -1, Qt::Key_Right, "choiceKey", 0},
        {variants, -1, Qt::Key_Left, "variantKey", 1},
        {colour, -1, Qt::Key_Right, "colourIndex", 5},
        {options, 2, Qt::Key_Return, "sectionKey", 2},
    };
    for (const Step& step : steps) {
        // The row is looked up anew for each step, since a change can rebuild the rows.
        press(rowOf(step.node, step.option), step.key);
        time.runPending();
        const Defaults::Key key(QString::fromLatin1(step.storedKey));
        // The switch is stored as a boolean, so it is read as one and widened to compare with the
        // number in the table.
        EXPECT_EQ(step.node == switcher ? qint64(Defaults::boolFor(key)) : Defaults::integerFor(key), step.expected) << step.storedKey;
    }
    // Moving to index 5 also stored that option's colour under the other key.
    EXPECT_EQ(Defaults::colorFor(Defaults::Key(QStringLiteral("colour"))), QColor(QStringLiteral("yellow")));
}

TEST_F(SettingsWindowTest, ClicksOnSwatchesAndVariantsStoreTheirChoice)
{
    page();
    const int colourRow = rowOf(colour);
    // Swatch 2 of 6, counted from 0, is blue; both the index and the colour must be stored.
    clickAt(colourRow, SettingsCardDelegate::swatchRect(rectOf(colourRow), 2, 6).center());
    EXPECT_EQ(Defaults::integerFor(Defaults::Key(QStringLiteral("colourIndex"))), 2);
    EXPECT_EQ(Defaults::colorFor(Defaults::Key(QStringLiteral("colour"))), QColor(QStringLiteral("blue")));
    // Lets the update after the first click finish before the next row is looked up and measured.
    time.runPending();
    const int variantRow = rowOf(variants);
    clickAt(variantRow, SettingsCardDelegate::variantRect(rectOf(variantRow), 1, 2).center());
    EXPECT_EQ(Defaults::integerFor(Defaults::Key(QStringLiteral("variantKey"))), 1);
}

TEST_F(SettingsWindowTest, ADisabledActionDoesNothingByKeyOrClick)
{
    page();
    const int row = rowOf(disabled);
    press(row, Qt::Key_Return);
    clickAt(row, rectOf(row).center());
    time.runPending();
    EXPECT_EQ(runs, 0);
    // The window shares this node, so enabling it here takes effect without a rebuild. The same
    // key now runs the action, which shows that the earlier press did reach the row.
    disabled->enabled = true;
    press(row, Qt::Key_Return);
    EXPECT_EQ(runs, 1);
}

TEST(SettingsColourChoice, TheStoredIndexIsCheckedAndTheDefaultNeedsBothKeysUnset)
{
    struct Case {
        std::optional<QColor> colour;
        std::optional<qint64> index;
        std::optional<int> chosen;
    };
    // With neither key set the default is 4. An index outside 0 to 5, such as 9 or -1, chooses
    // nothing, even when a colour is stored. A colour without an index is matched against the
    // options, so red gives 0. A valid index wins over the colour: red with 2 gives 2.
    const Case cases[] = {
        {std::nullopt, std::nullopt, 4}, {std::nullopt, 9, std::nullopt}, {QColor(Qt::red), -1, std::nullopt},
        {QColor(Qt::red), std::nullopt, 0}, {QColor(Qt::red), 2, 2},       {std::nullopt, 5, 5},
    };
    for (const Case& each : cases) {
        // A new home for each case keeps the values of one case out of the next.
        TestSupport::TemporaryHome home;
        const PreferenceNodePtr node = colours();
        if (each.colour)
            Defaults::setColor(*each.colour, Defaults::Key(node->key));
        if (each.index)
            Defaults::setInteger(*each.index, Defaults::Key(node->optionKey));
        // In a failure message, -99 stands for an index that was not set.
        EXPECT_EQ(SettingsRowsModel::chosenColorIndex(*node), each.chosen) << each.index.value_or(-99);
        // Drawing the row writes nothing.
        EXPECT_EQ(Defaults::hasValue(Defaults::Key(node->optionKey)), each.index.has_value());
    }
}

TEST_F(SettingsWindowTest, AGroupRowOpensItsScreenAndEscapeComesBack)
{
    page();
    press(rowOf(sub), Qt::Key_Return);
    ASSERT_EQ(window->stack()->paneCount(), 2);
    auto* child = qobject_cast<SettingsPage*>(window->topScreen());
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->windowTitle(), QStringLiteral("More"));
    EXPECT_EQ(child->rows()->row(0).node->key, QStringLiteral("innerKey"));
    // Each check of the condition moves virtual time on by 0.05 seconds, so the pane animation
    // advances while events are processed.
    const auto settled = [this](const std::function<bool()>& condition) {
        return TestSupport::processEventsUntil([&] {
            time.advanceSeconds(0.05);
            return condition();
        });
    };
    // The child pane is on the stack at once but comes fully into place later; Escape is sent
    // after that.
    ASSERT_TRUE(settled([this] { return window->stack()->firstVisiblePaneIndex() == 1; }));
    QTest::keyClick(child->list(), Qt::Key_Escape);
    EXPECT_TRUE(settled([this] { return window->stack()->firstVisiblePaneIndex() == 0; }));
}

TEST_F(SettingsWindowTest, ASwitchThatGovernsAnotherRowShowsOrHidesItAfterTheChange)
{
    auto dependent = made(Kind::conditional, {});
    // The getter decides at the time it is asked: it returns a node while the switch is on and
    // null, meaning no row, while it is off.
    dependent->getter = []() -> PreferenceNodePtr {
        return Defaults::boolFor(Defaults::Key(QStringLiteral("switchKey"))) ? made(Kind::boolean, QStringLiteral("Dependent"), QStringLiteral("dependentKey")) : nullptr;
    };
    tree[0]->children.push_back(dependent);
    page();
    // Compares by key because the getter makes a new node at each call, which rowOf() could not
    // match by pointer.
    const auto shownKeys = [this] {
        std::set<QString> keys;
        for (int row = 0; row < window->rootPage()->rows()->rowCount(); ++row)
            keys.insert(window->rootPage()->rows()->row(row).node->key);
        return keys;
    };
    EXPECT_FALSE(shownKeys().count(QStringLiteral("dependentKey")));
    press(rowOf(switcher), Qt::Key_Space);
    // The rows are rebuilt after the key press has been handled, so the new row is looked for once
    // pending work has run.
    time.runPending();
    EXPECT_TRUE(shownKeys().count(QStringLiteral("dependentKey")));
}

TEST_F(SettingsWindowTest, EveryRowOfTheProgramsTreeIsReachedByTheKeyboard)
{
    Defaults::setBool(true, Defaults::Key(QStringLiteral("Enable Multipeer")));
    auto environment = std::make_shared<SettingsEnvironment>();
    environment->isDesktop = [] { return false; };
    environment->isCompactWidth = [] { return true; };
    // With an updater, so its section is among the screens walked.
    environment->updates = [] {
        return std::optional<SettingsEnvironment::Updates>(SettingsEnvironment::Updates{QDateTime::currentDateTime(), true, QStringLiteral("9.9")});
    };
    tree = SettingsTree::build(environment);
    SettingsPage* root = page();
    std::vector<SettingsPage*> pages{root};
    // Every screen, the root and each group's, by Return on its group rows.
    for (std::size_t at = 0; at < pages.size(); ++at) {
        SettingsPage* shown = pages[at];
        QListView* list = shown->list();
        list->setFocus();
        const SettingsRowsModel* rows = shown->rows();
        std::set<int> visited;
        list->setCurrentIndex(rows->index(0));
        // Row 0 was made current directly, not by a key, so it counts as visited only if it can be
        // selected.
        if (rows->flags(rows->index(0)) & Qt::ItemIsSelectable)
            visited.insert(0);
        // One press per row is enough to reach the end; the extra ones show that pressing on at
        // the last row does no harm.
        for (int presses = 0; presses < rows->rowCount() + 2; ++presses) {
            QTest::keyClick(list, Qt::Key_Down);
            visited.insert(list->currentIndex().row());
        }
        for (int row = 0; row < rows->rowCount(); ++row) {
            const bool reachable = rows->flags(rows->index(row)) & Qt::ItemIsSelectable;
            // Checked both ways: a selectable row must have been visited, and one that can't be
            // selected must not.
            EXPECT_EQ(visited.count(row) > 0, reachable) << qPrintable(shown->windowTitle()) << " row " << row << " "
                                                          << qPrintable(rows->data(rows->index(row), Qt::DisplayRole).toString());
            if (reachable && rows->row(row).node->kind == Kind::group) {
                shown->activate(row);
                // A group that opened no new screen leaves the same page on top, and adding that
                // again would repeat the walk.
                if (auto* child = qobject_cast<SettingsPage*>(window->topScreen()); child && child != shown)
                    pages.push_back(child);
            }
        }
    }
    // Guards against a walk that passes because it found hardly any screens.
    EXPECT_GT(pages.size(), 6u);
}

TEST(SettingsHeaderFigures, AreCountedOffTheGuiThreadAtMostOnceASecond)
{
    TestSupport::VirtualTime time;
    // Atomic because the counting function runs on a background thread while the test reads the
    // values.
    std::atomic<int> counts{0};
    std::atomic<bool> offGuiThread{true};
    SettingsHeader header([&] {
        if (VeskKitCore::isMainThread())
            offGuiThread = false;
        ++counts;
        return LibraryFigures{12, 3, 4, 2, 3600.0, 1 << 20};
    });
    // The order matters: the background count has to end before the work it leaves for this thread
    // can run.
    const auto settle = [&] {
        VeskKitCore::waitForBackgroundWork();
        time.runPending();
    };
    header.refresh();
    header.refresh();
    settle();
    // The first refresh counts at once; the second is kept for later.
    EXPECT_EQ(counts, 1);
    ASSERT_TRUE(header.figures());
    EXPECT_EQ(header.figures()->songs, 12);
    // Five more refreshes over 0.5 seconds stay within the same second, so they add no count.
    for (int i = 0; i < 5; ++i) {
        header.refresh();
        time.advanceSeconds(0.1);
        settle();
    }
    EXPECT_EQ(counts, 1);
    // Now 1.1 seconds have passed, and the waiting requests are served together by one count.
    time.advanceSeconds(0.6);
    settle();
    EXPECT_EQ(counts, 2); // the kept request, served when the second was over
    EXPECT_TRUE(offGuiThread);
}

TEST(SettingsHeaderFigures, TheThrottleKeepsOneRequestWhileCounting)
{
    FigureThrottle throttle;
    EXPECT_EQ(throttle.request(0), FigureThrottle::Answer::countNow);
    // request() only gives an answer; the caller reports the start and the end of the count
    // itself.
    throttle.started(0);
    EXPECT_EQ(throttle.request(10), FigureThrottle::Answer::later);
    EXPECT_EQ(throttle.request(20), FigureThrottle::Answer::alreadyPending);
    EXPECT_FALSE(throttle.pendingAt()); // not while the count runs
    throttle.finished();
    // The wait is measured from the start of the count: 0 + 1000 milliseconds. A request at
    // exactly 1000 is allowed.
    EXPECT_EQ(throttle.pendingAt(), 1000);
    EXPECT_EQ(throttle.request(1000), FigureThrottle::Answer::countNow);
}

} // namespace SettingsWindowTesting
