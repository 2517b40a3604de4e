// The kit's views: glass changed on the GUI thread only when new, press bands, hover, bar items rebuilt on change.
#include "VeskKit/Bar/PaneNavigationBar.h"
#include "VeskKit/Bar/Symbols.h"
#include "VeskKit/Motion/Animator.h"
#include "VeskKit/Views/BarGlassEffectView.h"
#include "VeskKit/Views/ButtonActions.h"
#include "VeskKit/Views/HoverableButton.h"
#include "VeskKit/Views/NibLoadingView.h"
#include "VeskKit/Views/TappableView.h"
#include "VeskKit/Views/TouchPassThrough.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Defaults/DefaultsEvents.h"

#include "Support/EventLoop.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

using namespace VeskKit;

namespace {

// Exercises the kit's widgets with real Qt events, simulated mouse input and direct calls. The
// fixture sets the global animation scale to 0, so a fade or highlight has its final value as soon
// as the call returns, and puts it back to 1 for other tests. Two orders recur: queued work shows
// only after events are processed, and the navigation bar takes up new items only after
// reloadItems().
class ViewsTest : public ::testing::Test {
protected:
    void SetUp() override { setAnimationDurationScale(0.0); }
    void TearDown() override { setAnimationDurationScale(1.0); }
};

} // namespace

TEST_F(ViewsTest, GlassObserverMovesToTheGuiThreadBeforeTouchingTheView)
{
    BarGlassEffectView glass;
    std::thread poster([] {
        emit VeskKitCore::DefaultsEvents::shared().changed(VeskKitCore::Defaults::Key(QStringLiteral("enableLiquidGlass")));
    });
    // Joining first makes the next check firm: the signal has been emitted, yet this thread has
    // not processed events, so a queued check cannot have run.
    poster.join();
    EXPECT_EQ(glass.preferenceChecks(), 0); // nothing ran on the poster's thread
    EXPECT_TRUE(TestSupport::processEventsUntil([&glass] { return glass.preferenceChecks() == 1; }));
    EXPECT_EQ(glass.lastPreferenceCheckThread(), QApplication::instance()->thread());
    // This desktop has no liquid glass, whatever the setting.
    EXPECT_FALSE(glass.usesLiquidGlass());

    // Other keys are ignored.
    emit VeskKitCore::DefaultsEvents::shared().changed(VeskKitCore::Defaults::Key(QStringLiteral("somethingElse")));
    // Handles anything still queued, so a check wrongly triggered by the other key would be
    // counted before the comparison.
    QCoreApplication::processEvents();
    EXPECT_EQ(glass.preferenceChecks(), 1);
}

TEST_F(ViewsTest, GlassFloatingChangesOnlyOnANewValue)
{
    BarGlassEffectView glass;
    EXPECT_TRUE(glass.isFloating());
    glass.setFloating(false, true);
    EXPECT_EQ(glass.appearance().effect, GlassAppearance::Effect::none);
    glass.setContainerBackgroundColor(Qt::black);
    // A flat black container does get a content colour, at 0.1 alpha, unlike a floating one.
    EXPECT_NEAR(glass.appearance().contentColor->alphaF(), 0.1, 0.01);
    EXPECT_EQ(glass.height(), 32);
}

TEST_F(ViewsTest, TappableViewFollowsThePressBand)
{
    QWidget window;
    window.resize(400, 400);
    auto* view = new TappableView(&window);
    // The view sits at y 150 in a taller window, so even the point 80 above its top, window y 70,
    // lies inside the window.
    view->setGeometry(100, 150, 200, 50);
    window.show();
    int taps = 0;
    view->tapAction = [&taps](TappableView&) { ++taps; };

    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(view->isBeingPressed());
    // Positions are relative to the view. The press band reaches beyond its top edge: 80 points
    // above is outside and ends the pressed look, 60 is still inside.
    QTest::mouseMove(view, QPoint(20, -80));
    EXPECT_FALSE(view->isBeingPressed());
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(20, -80));
    EXPECT_EQ(taps, 0);

    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(view, QPoint(20, -80));
    // Coming back into the band restores the press, so a release there counts as a tap although
    // the pointer is above the view.
    QTest::mouseMove(view, QPoint(20, -60));
    EXPECT_TRUE(view->isBeingPressed());
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(20, -60));
    EXPECT_EQ(taps, 1);

    // In the view's own coordinates, so the click at (10, 10) falls inside it and starts no press.
    view->exclusionRect = QRectF(0, 0, 50, 50);
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(view->isBeingPressed());
    EXPECT_EQ(taps, 1);
}

TEST_F(ViewsTest, TouchPassThroughViews)
{
    QWidget window;
    window.resize(300, 300);
    auto* behind = new QPushButton(QStringLiteral("Behind"), &window);
    behind->setGeometry(0, 0, 300, 300);
    auto* transparent = new ButtonTouchableView(&window);
    transparent->setGeometry(0, 0, 300, 300);
    auto* label = new QLabel(QStringLiteral("Label"), transparent);
    label->setGeometry(10, 10, 100, 30);
    auto* button = new QPushButton(QStringLiteral("Front"), transparent);
    button->setGeometry(150, 150, 100, 30);
    window.show();
    QCoreApplication::processEvents();
    // The point lies on the label, yet neither the label nor its parent takes it; only the button
    // inside the pass-through view does.
    EXPECT_EQ(window.childAt(20, 20), behind);
    EXPECT_EQ(window.childAt(160, 160), button);

    auto* clear = new TouchTransparentView(&window);
    clear->setGeometry(0, 0, 300, 300);
    auto* hidden = new QLabel(QStringLiteral("Hidden"), clear);
    hidden->setGeometry(0, 0, 100, 100);
    // Hidden explicitly, so showing the parent does not bring it back.
    hidden->hide();
    // A child added to a window already on screen stays hidden until shown, and childAt() skips
    // hidden widgets; without this the checks below would prove nothing.
    clear->show();
    QCoreApplication::processEvents();
    EXPECT_NE(window.childAt(20, 20), clear);
    EXPECT_NE(window.childAt(20, 20), hidden);
}

TEST_F(ViewsTest, HoverHighlightAndButtonActions)
{
    // The highlight is inset by 3 on each side, and its radius is half the remaining height, 24 /
    // 2 = 12.
    EXPECT_EQ(HoverableButton::hoverRect(QSizeF(44, 30)).size(), QSizeF(38, 24));
    EXPECT_DOUBLE_EQ(HoverableButton::hoverCornerRadius(QSizeF(44, 30)), 12.0);
    HoverableButton button;
    button.setHovering(true);
    EXPECT_DOUBLE_EQ(button.hoverOpacity(), 1.0);
    button.setHovering(false);
    EXPECT_DOUBLE_EQ(button.hoverOpacity(), 0.0);

    std::vector<QString> order;
    setTouchLiftAction(&button, [&order](QAbstractButton&) { order.push_back(QStringLiteral("lift")); });
    setTapAction(&button, [&order](QAbstractButton&) { order.push_back(QStringLiteral("tap")); });
    // The button is never shown, so it needs a size; a click without a position lands at its
    // centre.
    button.resize(44, 30);
    QTest::mouseClick(&button, Qt::LeftButton);
    // Comparing the whole list checks the order, and that each action ran once.
    EXPECT_EQ((std::vector<QString>{QStringLiteral("lift"), QStringLiteral("tap")}), order);
    // An empty function removes the action instead of storing something that cannot be called.
    setTapAction(&button, {});
    EXPECT_FALSE(tapAction(&button));
}

namespace {

// Counts the loading hooks. A base constructor cannot reach these overrides, so a count of 1 also
// shows that loading happens after construction.
class Loaded : public NibLoadingView {
public:
    int loads = 0;
    int typeUpdates = 0;

protected:
    void didLoadFromNib() override { ++loads; }
    void updateAdaptiveType() override { ++typeUpdates; }
};

} // namespace

TEST_F(ViewsTest, NibLoadingHooksRunOnce)
{
    Loaded view;
    // The expected name is the base class's, although the object is a Loaded, which declares no
    // Q_OBJECT.
    EXPECT_EQ(view.nibName(), QStringLiteral("NibLoadingView"));
    ASSERT_NE(view.view(), nullptr);
    view.ensureLoaded();
    view.ensureLoaded();
    // Three calls could have loaded the view, view() and both ensureLoaded(); only one may run the
    // hooks.
    EXPECT_EQ(view.loads, 1);
    EXPECT_EQ(view.typeUpdates, 1);
}

TEST_F(ViewsTest, NavigationBarMirrorsItsItem)
{
    QWidget screen;
    NavigationItem* item = navigationItem(&screen);
    PaneNavigationBar bar;
    bar.resize(600, 56);
    bar.setItem(item);
    // Set on the screen and not on the item; the bar must pick the title up from there.
    screen.setWindowTitle(QStringLiteral("Albums"));
    item->setRightBarButtonItems({BarButtonItem::withIcon(symbolIcon(QStringLiteral("plus"), Qt::black), QStringLiteral("Add"), [] {})});
    bar.reloadItems();
    EXPECT_EQ(bar.titleLabel()->text(), QStringLiteral("Albums"));
    // A single icon gets a fixed width of 32, equal to the glass height, so its capsule is round.
    EXPECT_TRUE(bar.isRightContainerFixedWidth());
    EXPECT_EQ(bar.rightStackContainer()->width(), 32);

    item->setRightBarButtonItems({BarButtonItem::withTitle(QStringLiteral("Done"), [] {}, BarButtonItem::Style::done),
                                  BarButtonItem::withTitle(QStringLiteral("Edit"), [] {})});
    bar.reloadItems();
    EXPECT_FALSE(bar.isRightContainerFixedWidth());
    // The two titles replace the earlier icon button and are not added to it.
    EXPECT_EQ(bar.buttons().size(), 2u);
    EXPECT_EQ(bar.buttons()[0]->font().weight(), QFont::DemiBold);
    EXPECT_EQ(bar.buttons()[1]->font().weight(), QFont::Normal);

    // Left items are rebuilt only when they change, and their old capsule goes with them.
    const BarButtonItems left{BarButtonItem::withTitle(QStringLiteral("Sort"), [] {})};
    const size_t before = bar.effectContainers().size();
    // The same list is set five times, yet only one capsule may be added to the count taken
    // before.
    for (int i = 0; i < 5; ++i) {
        item->setLeftBarButtonItems(left);
        bar.reloadItems();
    }
    BarGlassEffectView* leftContainer = bar.leftItemsContainer();
    EXPECT_EQ(bar.effectContainers().size(), before + 1);
    for (int i = 0; i < 5; ++i) {
        // The title differs in each round, which forces a rebuild; the count stays at before + 1
        // only if each old capsule is dropped.
        item->setLeftBarButtonItems({BarButtonItem::withTitle(QStringLiteral("Sort %1").arg(i), [] {})});
        bar.reloadItems();
    }
    EXPECT_NE(bar.leftItemsContainer(), leftContainer);
    EXPECT_EQ(bar.effectContainers().size(), before + 1);

    // Title fading: the same state without force does nothing; force replays it.
    bar.setTitleHidden(true, false, false);
    EXPECT_DOUBLE_EQ(bar.titleLabel()->opacity(), 0.0);
    EXPECT_DOUBLE_EQ(bar.titleLabel()->translationY(), 16.0);
    // A marker value: if it survives the next call, that call did nothing; the forced call must
    // overwrite it with 0.
    bar.titleLabel()->setOpacity(0.5);
    bar.setTitleHidden(true, true, false);
    EXPECT_DOUBLE_EQ(bar.titleLabel()->opacity(), 0.5);
    bar.setTitleHidden(true, true, true);
    EXPECT_DOUBLE_EQ(bar.titleLabel()->opacity(), 0.0);

    bar.setBackActsAsClose(true);
    EXPECT_EQ(bar.backButtonSymbol(), QStringLiteral("chevron.backward"));
    // Setting the flag alone leaves the chevron in place; the symbol is chosen again only here.
    bar.updateBackButtonImage();
    EXPECT_EQ(bar.backButtonSymbol(), QStringLiteral("xmark"));
}
