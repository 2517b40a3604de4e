// A row's or tile's button is tapped only when released on that same button.
#include "TolvaUI/Cells/ActionButtonPress.h"
#include "TolvaUI/Cells/CellRoles.h"
#include "TolvaUI/Grid/GridTileDelegate.h"

#include <QListView>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

using namespace Tolva;

namespace {

using Outcome = ActionButtonPress::Outcome;

// Checks how a button drawn inside a row or tile tells its own tap from a click on the row. The
// table test feeds mouse events to ActionButtonPress one by one, along with the index and whether
// the pointer is on the button, then compares the outcome and the pressed state. The press is
// remembered between events, so the order of steps matters and each case starts with a new object.
// The last test sends a click through a view and its delegate.
QMouseEvent mouse(QEvent::Type type, Qt::MouseButton button = Qt::LeftButton)
{
    return QMouseEvent(type, QPointF(1, 1), QPointF(1, 1), button, button, Qt::NoModifier);
}

TEST(ActionButtonPressTest, APressOnTheButtonTapsItOnlyWhenReleasedOnTheSameButton)
{
    QStandardItemModel model(2, 1);
    const QModelIndex first = model.index(0, 0);
    const QModelIndex second = model.index(1, 0);
    struct Step {
        QEvent::Type type;
        Qt::MouseButton button;
        bool onButton;
        QModelIndex index;
        Outcome outcome;
        bool pressedAfter; // the first row shows its button pressed
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // After a press on the button, the release is handled even when it misses, so the row does not
    // get half a click. After a press beside it, a release on the button is notHandled and no tap.
    // A double click on the button is handled but does not show it as pressed.
    const Case cases[] = {
        {"press and release on the button",
         {{QEvent::MouseButtonPress, Qt::LeftButton, true, first, Outcome::handled, true},
          {QEvent::MouseButtonRelease, Qt::LeftButton, true, first, Outcome::tapped, false}}},
        {"released beside the button",
         {{QEvent::MouseButtonPress, Qt::LeftButton, true, first, Outcome::handled, true},
          {QEvent::MouseButtonRelease, Qt::LeftButton, false, first, Outcome::handled, false}}},
        {"released on another row's button",
         {{QEvent::MouseButtonPress, Qt::LeftButton, true, first, Outcome::handled, true},
          {QEvent::MouseButtonRelease, Qt::LeftButton, true, second, Outcome::handled, false}}},
        {"a press beside the button is the row's",
         {{QEvent::MouseButtonPress, Qt::LeftButton, false, first, Outcome::notHandled, false},
          {QEvent::MouseButtonRelease, Qt::LeftButton, true, first, Outcome::notHandled, false}}},
        {"a right press is the row's",
         {{QEvent::MouseButtonPress, Qt::RightButton, true, first, Outcome::notHandled, false}}},
        {"a double click stays with the button",
         {{QEvent::MouseButtonDblClick, Qt::LeftButton, true, first, Outcome::handled, false},
          {QEvent::MouseButtonDblClick, Qt::LeftButton, false, first, Outcome::notHandled, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActionButtonPress press;
        for (const Step& step : c.steps) {
            const QMouseEvent event = mouse(step.type, step.button);
            EXPECT_EQ(press.handle(event, step.onButton, step.index, nullptr), step.outcome);
            EXPECT_EQ(press.isPressed(first), step.pressedAfter);
            // The second row must not look pressed even when the release lands on its button.
            EXPECT_FALSE(press.isPressed(second));
        }
    }
}

TEST(ActionButtonPressTest, ATileTapsItsPlayButton)
{
    QStandardItemModel model;
    for (int i = 0; i < 2; ++i)
        model.appendRow(new QStandardItem(QStringLiteral("Album %1").arg(i)));
    QListView view;
    view.setViewMode(QListView::IconMode);
    view.resize(600, 400);
    view.setModel(&model);
    // The view is the parent because setItemDelegate does not take ownership.
    auto* delegate = new AlbumGridCellDelegate(&view);
    view.setItemDelegate(delegate);
    view.show();
    QSignalSpy taps(delegate, &GridTileDelegate::actionButtonTapped);
    const QModelIndex tile = model.index(1, 0);
    const QRect rect = view.visualRect(tile);
    // The click point comes from the delegate's own geometry for the tile's rectangle in the
    // viewport, so it follows changes of layout.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                      delegate->geometry(QRectF(rect), tile).button.center().toPoint());
    // A fatal check, since taps.at(0) below needs a recorded signal.
    ASSERT_EQ(taps.count(), 1);
    EXPECT_EQ(taps.at(0).at(0).value<QModelIndex>(), tile);
    // A tap on the button must not also select the tile beneath it.
    EXPECT_FALSE(view.selectionModel()->isSelected(tile));
}

} // namespace
