// The plug-in's up-next panel, offscreen: what its menu, Delete key and toolbar ask of the program.
#include "TolvaAppKitBridge/UpNextPanel.h"

#include "Support/EventLoop.h"
#include "Support/TemporaryHome.h"

#include <QAction>
#include <QListView>
#include <QMenu>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace UpNextPanelTesting {
namespace {

using namespace TolvaBridge;

// Shows the up-next panel over a model with one header and four songs, then uses its menu, keys,
// toolbar and double clicks. What the panel asks for travels through the model to the two
// handlers, which fill removed and played. Row n holds queue position n + 2, so row 4 is position
// 6. The panel catches up with the model on a later turn, so the fixture waits for the filled list
// before a test body starts.
QVariantMap song(qint64 queueIndex)
{
    return {{"title", QStringLiteral("Song %1").arg(queueIndex)}, {"subtitle", "Artist"}, {"queueIndex", queueIndex}};
}

class UpNextPanelTest : public ::testing::Test {
protected:
    UpNextPanelTest()
    {
        model.removeManyHandler = Tolva::BridgeIndicesHandler{[this](const QVariantList& positions) { removed.push_back(positions); }};
        model.playHandler = Tolva::BridgeIndexHandler{[this](qint64 position) { played.push_back(position); }};
        // Rows: 0 header, 1..4 songs 3..6.
        model.update({QVariantMap{{"title", "Up Next"}, {"songs", QVariantList{song(3), song(4), song(5), song(6)}}}});
        panel.showPanel();
        // The panel reloads its rows a turn after the model changes; however loaded the machine, that has
        // run before a test begins.
        EXPECT_TRUE(TestSupport::processEventsUntil([this] {
            const auto* stack = panel.findChild<QStackedWidget*>();
            return panel.isVisible() && stack && stack->currentWidget()->objectName() != QLatin1String("upNextEmpty");
        }));
    }

    // Works on the selection model directly, adding one row at a time to an emptied selection.
    // Rows the list does not allow to be selected, such as headers, are left out by Qt.
    void select(std::initializer_list<int> rows)
    {
        panel.list()->clearSelection();
        for (int row : rows)
            panel.list()->selectionModel()->select(panel.list()->model()->index(row, 0), QItemSelectionModel::Select);
    }

    static QStringList titles(const QMenu& menu)
    {
        QStringList shown;
        for (QAction* action : menu.actions())
            shown << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return shown;
    }

    // Declared first so that it is there before the model and panel and goes after them. The panel
    // in turn must go before the model it shows.
    TestSupport::TemporaryHome home;
    UpNextModel model;
    UpNextPanel panel{model};
    std::vector<QVariantList> removed;
    std::vector<qint64> played;
};

TEST_F(UpNextPanelTest, TheMenuRemovesTheRowItWasOpenedOn)
{
    select({1, 2});
    // Opened on a row outside the selection: that row alone is removed.
    QMenu* menu = panel.menuForRow(4);
    ASSERT_TRUE(menu);
    // The count includes a separator if there is one, since titles() lists it as "-". The entry
    // that removes the row is the last.
    EXPECT_EQ(titles(*menu).size(), 3);
    menu->actions().last()->trigger();
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0], QVariantList{qint64(6)});

    // Opened on a selected row among several: one entry removing them all.
    select({1, 2, 3});
    menu = panel.menuForRow(2);
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    // The text names how many rows will go, and the batch then holds their positions largest
    // first.
    EXPECT_TRUE(menu->actions().front()->text().contains("3"));
    menu->actions().front()->trigger();
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed[1], (QVariantList{qint64(5), qint64(4), qint64(3)}));

    menu = panel.menuForRow(1);
    select({1});
    // Row 1 is now the whole selection, so the menu is the one for a single row again, and its
    // first entry plays position 3.
    menu = panel.menuForRow(1);
    menu->actions().front()->trigger();
    EXPECT_EQ(played, std::vector<qint64>{3});
    // A header and a row past the end get no menu.
    EXPECT_FALSE(panel.menuForRow(0));
    EXPECT_FALSE(panel.menuForRow(9));
}

TEST_F(UpNextPanelTest, DeleteRemovesTheSelectionInOneBatch)
{
    select({1, 3, 4});
    QTest::keyClick(panel.list(), Qt::Key_Delete);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0], (QVariantList{qint64(6), qint64(5), qint64(3)}));
    panel.list()->clearSelection();
    // With nothing selected the key must not send an empty batch, so the count stays at one.
    QTest::keyClick(panel.list(), Qt::Key_Backspace);
    EXPECT_EQ(removed.size(), 1u);
}

TEST_F(UpNextPanelTest, HeadersCannotBeSelectedAndTheToolbarFollowsTheSelection)
{
    panel.list()->clearSelection();
    EXPECT_FALSE(panel.removeAction()->isEnabled());
    // Clearing depends on the list having songs and not on a selection, unlike removing.
    EXPECT_TRUE(panel.clearAction()->isEnabled());
    select({0});
    EXPECT_FALSE(panel.list()->selectionModel()->hasSelection());
    select({2});
    EXPECT_TRUE(panel.removeAction()->isEnabled());
    // The signal is emitted by hand, so the header check has to be in the panel's own handler and
    // cannot rest on the row being unselectable.
    emit panel.list()->doubleClicked(panel.list()->model()->index(0, 0));
    EXPECT_TRUE(played.empty());
    emit panel.list()->doubleClicked(panel.list()->model()->index(2, 0));
    EXPECT_EQ(played, std::vector<qint64>{4});
}

TEST_F(UpNextPanelTest, AnEmptyListShowsTheEmptyState)
{
    model.update({});
    auto* stack = panel.findChild<QStackedWidget*>();
    ASSERT_TRUE(stack);
    // The page switches on a later turn, after update() has returned, hence the wait.
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return stack->currentWidget()->objectName() == "upNextEmpty"; }));
    EXPECT_FALSE(panel.clearAction()->isEnabled());
}

} // namespace
} // namespace UpNextPanelTesting
