// Panes push side by side, go back keeping their state, and show what the screens hold now when panned.
#include "VeskKit/Motion/Animator.h"
#include "VeskKit/Pane/PaneAttachments.h"
#include "VeskKit/Pane/PaneConfiguration.h"
#include "VeskKit/Pane/PaneNavigationController.h"
#include "VeskKit/Pane/PaneWrapperViewController.h"

#include <QApplication>
#include <QListWidget>
#include <QPainter>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace VeskKit;

namespace {

// A plain screen that counts how often its selection is cleared. Code outside this test can't name
// the class, so clearSelection is a slot that can be found through the meta-object.
class Screen : public QWidget {
    Q_OBJECT
public:
    explicit Screen(QString name, int entity = 0) : entity(entity) { setWindowTitle(std::move(name)); }
    int entity;
    int clearedSelections = 0;
public slots:
    void clearSelection() { ++clearedSelections; }
};

// Keeps appearance calls in the order they arrive, so a test can compare the whole sequence and
// catch a missing, doubled or swapped call. The animated flag is ignored.
class WatchingScreen : public QWidget {
    Q_OBJECT
public:
    std::vector<QString> calls;
public slots:
    void viewWillAppear(bool) { calls.push_back(QStringLiteral("willAppear")); }
    void viewDidAppear(bool) { calls.push_back(QStringLiteral("didAppear")); }
    void viewWillDisappear(bool) { calls.push_back(QStringLiteral("willDisappear")); }
    void viewDidDisappear(bool) { calls.push_back(QStringLiteral("didDisappear")); }
};

// Two of these count as the same content when their entity numbers match. The title plays no part,
// which lets a test push a differently named screen that is still the same.
class EntityScreen : public Screen, public PaneContentEquatable {
    Q_OBJECT
public:
    using Screen::Screen;
    bool isSameContent(const QWidget* other) const override
    {
        // A null pointer or a widget of another type makes the cast yield null, so both answer
        // false instead of being dereferenced.
        const auto* screen = dynamic_cast<const EntityScreen*>(other);
        return screen && screen->entity == entity;
    }
};

class PaneNavigationControllerTest : public ::testing::Test {
protected:
    // With a duration scale of 0, animated moves have landed by the time a call returns, so tests
    // can check positions right after it. At 800 pixels wide, one pane per screen makes a
    // translation of 800 equal to one pane.
    void SetUp() override
    {
        setAnimationDurationScale(0.0);
        controller.resize(800, 600);
        controller.show();
    }
    // The scale is shared by the whole process, so it has to go back to 1 or later tests would run
    // without animation.
    void TearDown() override { setAnimationDurationScale(1.0); }

    // Pushes with animation and hands back a borrowed pointer. The pane's screen is deleted when
    // the pane is discarded, so a test that outlives that needs a QPointer.
    Screen* push(const QString& name)
    {
        auto* screen = new Screen(name);
        controller.pushViewController(screen, true);
        return screen;
    }

    PaneNavigationController controller;
};

} // namespace

TEST_F(PaneNavigationControllerTest, PushesPanesSideBySideAndScrollsToTheNewOne)
{
    EXPECT_EQ(controller.lastVisiblePaneIndex(), -1);
    EXPECT_TRUE(controller.visibleViewControllers().empty());
    EXPECT_EQ(controller.topViewController(), nullptr);

    // The spy is connected before the first push, so it counts both pushes.
    QSignalSpy shown(&controller, &PaneNavigationController::didShow);
    Screen* first = push(QStringLiteral("First"));
    Screen* second = push(QStringLiteral("Second"));
    EXPECT_EQ(controller.paneCount(), 2);
    EXPECT_EQ(shown.count(), 2);
    EXPECT_DOUBLE_EQ(controller.paneContainerOffsetProgress(), 1.0);
    EXPECT_EQ(controller.topViewController(), second);
    // Panes lie in the strip's own coordinates, so pane 1 starts at 1 × 800. Showing it moves the
    // strip itself to -800, and the offset in panes reads 1.0.
    EXPECT_EQ(controller.wrapper(1)->geometry(), QRect(800, 0, 800, 600));
    EXPECT_EQ(controller.stackView()->x(), -800);
    EXPECT_EQ(controller.wrapper(0)->stackState(), PaneGeometry::StackState::offscreenLeft);
    EXPECT_EQ(controller.wrapper(1)->stackState(), PaneGeometry::StackState::visible);
    EXPECT_EQ(paneNavigationController(first), &controller);
    ASSERT_NE(paneConfiguration(second), nullptr);
    EXPECT_EQ(paneConfiguration(second)->paneWrapper(), controller.wrapper(1));
    EXPECT_TRUE(controller.wrapper(1)->navigationBar()->showsBackButton());
    EXPECT_FALSE(controller.wrapper(0)->navigationBar()->showsBackButton());
}

TEST_F(PaneNavigationControllerTest, GoingBackKeepsThePanesAndAPushFromAnEarlierPaneReplacesThem)
{
    push(QStringLiteral("A"));
    Screen* b = push(QStringLiteral("B"));
    push(QStringLiteral("C"));
    QSignalSpy back(&controller, &PaneNavigationController::didGoBack);
    // Going back returns the screen that was left, C at index 2, but only scrolls: all three panes
    // remain and B becomes the top one.
    EXPECT_EQ(controller.popViewController(true), controller.viewController(2));
    EXPECT_EQ(back.count(), 1);
    EXPECT_EQ(controller.paneCount(), 3);
    EXPECT_EQ(controller.topViewController(), b);

    // The user works in pane 0 and opens something there.
    controller.programmaticPushOriginIndex = 0;
    // With origin 0 the panes after it, B and C, are dropped before D goes in at index 1, so the
    // count falls from 3 to 2.
    Screen* d = push(QStringLiteral("D"));
    EXPECT_EQ(controller.paneCount(), 2);
    EXPECT_EQ(controller.viewController(1), d);
    // An origin serves a single push and is cleared by it, so a later push isn't sent to a stale
    // pane.
    EXPECT_FALSE(controller.programmaticPushOriginIndex);

    // An origin past the end is the last pane.
    controller.programmaticPushOriginIndex = 7;
    // Only indexes 0 and 1 exist, so 7 is taken as 1. Nothing follows that pane, so nothing is
    // dropped and E becomes the third.
    push(QStringLiteral("E"));
    EXPECT_EQ(controller.paneCount(), 3);

    controller.popToRootViewController(true, false);
    // At pane 0 there is nothing to go back to: the result is null and the panes to the right stay
    // as they were.
    EXPECT_EQ(controller.popViewController(true), nullptr);
    EXPECT_EQ(controller.paneCount(), 3);
    EXPECT_DOUBLE_EQ(controller.paneContainerOffsetProgress(), 0.0);
}

TEST_F(PaneNavigationControllerTest, AScreenPushedAgainFromAnEarlierPaneSurvivesItsOldPane)
{
    push(QStringLiteral("A"));
    push(QStringLiteral("B"));
    // The guard turns null if the screen is deleted, which a raw pointer would not reveal.
    QPointer<Screen> c = push(QStringLiteral("C"));
    controller.programmaticPushOriginIndex = 0;
    // The origin 0 discards panes 1 and 2, and pane 2 is the one holding this very screen. The
    // screen has to be moved to its new pane without being deleted along with the old one.
    controller.pushViewController(c, true);
    // Deferred deletions run here. Without this step a screen already marked for deletion would
    // still look alive in the check below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(c);
    EXPECT_EQ(controller.paneCount(), 2);
    EXPECT_EQ(controller.viewController(1), c.data());
    EXPECT_EQ(paneNavigationController(c), &controller);
    ASSERT_NE(paneConfiguration(c), nullptr);
}

TEST_F(PaneNavigationControllerTest, RevealingAPaneScrollsTheLeastDistance)
{
    controller.setPanesPerScreen(2);
    for (int i = 0; i < 5; ++i) {
        // Names the pane just pushed as the origin, so pane i lands after pane i - 1 and none are
        // replaced. The first round passes -1 while there are no panes yet.
        controller.programmaticPushOriginIndex = i - 1;
        push(QStringLiteral("Pane %1").arg(i));
    }
    struct Case {
        double from;
        int index;
        double expected;
    };
    // Two of five panes show at a time. From 1, panes 1 and 2 are in sight: pane 0 needs offset 0,
    // pane 2 needs no move, and pane 4 needs 4 - 2 + 1 = 3 to sit at the right edge. Indexes -1
    // and 5 don't exist and leave the offset alone. From 3, pane 1 lies to the left and becomes
    // the first visible.
    const Case cases[] = {{1, 0, 0}, {1, 2, 1}, {1, 4, 3}, {1, -1, 1}, {1, 5, 1}, {3, 1, 1}};
    for (const Case& c : cases) {
        controller.scrollToPane(int(c.from), false);
        controller.revealPane(c.index, false);
        EXPECT_DOUBLE_EQ(controller.paneContainerOffsetProgress(), c.expected) << c.index;
    }
}

TEST_F(PaneNavigationControllerTest, ScreensHearWhenTheyAppearAndDisappear)
{
    auto* first = new WatchingScreen;
    controller.pushViewController(first, false);
    // Drops what the screen heard during its own push, so the comparison covers just the push of
    // the second screen.
    first->calls.clear();
    push(QStringLiteral("Second"));
    EXPECT_EQ((std::vector<QString>{QStringLiteral("willDisappear"), QStringLiteral("didDisappear")}), first->calls);
    first->calls.clear();
    controller.popViewController(true);
    EXPECT_EQ((std::vector<QString>{QStringLiteral("willAppear"), QStringLiteral("didAppear")}), first->calls);
}

TEST_F(PaneNavigationControllerTest, PushingTheSameContentOnlyScrollsToIt)
{
    push(QStringLiteral("List"));
    auto* album = new EntityScreen(QStringLiteral("Album"), 42);
    controller.pushViewController(album, true);
    controller.popViewController(true);
    // Created after the earlier pushes, so it would count only a show caused by the repeated one.
    QSignalSpy shown(&controller, &PaneNavigationController::didShow);
    controller.programmaticPushOriginIndex = 0;
    auto* again = new EntityScreen(QStringLiteral("Album again"), 42);
    // Pane 1 already holds entity 42, so the controller keeps that screen and scrolls from 0 to 1
    // instead of replacing it.
    controller.pushViewController(again, true);
    EXPECT_EQ(controller.paneCount(), 2);
    EXPECT_EQ(controller.viewController(1), album);
    EXPECT_EQ(shown.count(), 0);
    EXPECT_DOUBLE_EQ(controller.paneContainerOffsetProgress(), 1.0);
    // The controller didn't take this screen, so the test still owns it and must delete it.
    delete again;
}

TEST_F(PaneNavigationControllerTest, PansFollowTheRubberBandAndSettleOnTheTableOfReleases)
{
    for (const char* name : {"A", "B", "C"})
        push(QString::fromLatin1(name));
    controller.scrollToPane(1, false);

    // Dragging one full pane beyond the last moves a sixth.
    controller.panBegan(0.0);
    // The pan starts at offset 1, and -1600 / 800 adds two panes, asking for 3. The last offset is
    // 2, so the one pane of excess is damped to 1/6.
    controller.panChanged(-1600.0);
    EXPECT_NEAR(controller.paneContainerOffsetProgress(), 2.0 + 1.0 / 6.0, 1e-9);
    controller.panEnded(0.0);
    EXPECT_DOUBLE_EQ(controller.paneContainerOffsetProgress(), 2.0);

    struct Release {
        double translation, velocity;
        double expected;
    };
    const Release releases[] = {
        {320.0, 100.0, 2.0},  // 2 − 0.4 = 1.6 → 2
        {480.0, 100.0, 1.0},  // 1.4 → 1
        {80.0, 900.0, 1.0},   // a flick to the right goes back one
        {-80.0, -900.0, 2.0}, // a flick to the left that began still stays
    };
    // Each release starts again at rest on pane 2 with an initial velocity of 0. For the flick to
    // the right, 80 / 800 leaves the strip at 1.9, which would round to 2; only its speed takes it
    // to 1.
    for (const Release& r : releases) {
        controller.scrollToPane(2, false);
        controller.panBegan(0.0);
        controller.panChanged(r.translation);
        controller.panEnded(r.velocity);
        EXPECT_DOUBLE_EQ(controller.paneContainerOffsetProgress(), r.expected) << r.translation << " " << r.velocity;
    }
}

TEST_F(PaneNavigationControllerTest, ASinglePaneCanRefuseToPan)
{
    push(QStringLiteral("Only"));
    controller.setDisablesPanIfSinglePane(true);
    controller.panBegan(0.0);
    // Neither call may start a pan. A drag of 300 to the right would otherwise pull the strip past
    // its left end, as the rubber band allows.
    controller.panChanged(300.0);
    EXPECT_FALSE(controller.isPanning());
    EXPECT_DOUBLE_EQ(controller.paneContainerOffsetProgress(), 0.0);
}

TEST_F(PaneNavigationControllerTest, AMouseDragPansBackAndEscapeGoesBack)
{
    push(QStringLiteral("A"));
    auto* list = new QListWidget;
    for (int i = 0; i < 50; ++i)
        list->addItem(QStringLiteral("Row %1").arg(i));
    controller.pushViewController(list, false);
    QTest::qWait(1);
    // The pointer is followed in the controller's coordinates: the list moves along with the drag, and
    // every event goes to the list, which took the press.
    QWidget* target = list->viewport();
    // Takes x in the controller's coordinates at a height of 300 and converts it for the list at
    // the moment of sending. The list moves during the pan, so a local position worked out once
    // would soon be wrong.
    auto send = [&](QEvent::Type type, int x, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF global = controller.mapToGlobal(QPointF(x, 300));
        QMouseEvent event(type, target->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    };
    send(QEvent::MouseButtonPress, 100, Qt::LeftButton, Qt::LeftButton);
    // The moves run from 110 to 590, roughly 490 of 800 pixels, which leaves the strip near 0.39.
    // That is closer to pane 0, so a slow release settles there.
    for (int x = 110; x <= 600; x += 30) {
        send(QEvent::MouseMove, x, Qt::NoButton, Qt::LeftButton);
        QTest::qWait(2);
    }
    EXPECT_TRUE(controller.isPanning());
    QTest::qWait(120); // the hand rests before letting go: no flick
    send(QEvent::MouseButtonRelease, 600, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(controller.isPanning());
    EXPECT_DOUBLE_EQ(controller.paneContainerOffsetProgress(), 0.0);

    controller.scrollToPane(1, false);
    list->setFocus();
    // The key goes to the focused list, not to the controller, so this checks that Escape in a
    // child of a pane still leads back.
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_DOUBLE_EQ(controller.paneContainerOffsetProgress(), 0.0);
}

TEST_F(PaneNavigationControllerTest, AHorizontalTrackpadScrollPansAndAVerticalOneDoesNot)
{
    push(QStringLiteral("A"));
    auto* list = new QListWidget;
    for (int i = 0; i < 50; ++i)
        list->addItem(QStringLiteral("Row %1").arg(i));
    controller.pushViewController(list, false);
    QWidget* target = list->viewport();
    // Sends one wheel event with the same pixel and angle deltas. The phase marks where the
    // gesture begins, continues and ends.
    auto wheel = [&](QPoint pixels, Qt::ScrollPhase phase) {
        const QPointF local(50, 50);
        QWheelEvent event(local, target->mapToGlobal(local), pixels, pixels, Qt::NoButton, Qt::NoModifier, phase, false);
        QApplication::sendEvent(target, &event);
    };
    // A whole vertical gesture comes first and is closed with ScrollEnd, so its direction can't
    // carry over into the horizontal one.
    wheel(QPoint(0, -40), Qt::ScrollBegin);
    wheel(QPoint(0, -40), Qt::ScrollUpdate);
    EXPECT_FALSE(controller.isPanning());
    wheel(QPoint(0, 0), Qt::ScrollEnd);

    wheel(QPoint(40, 0), Qt::ScrollUpdate);
    EXPECT_TRUE(controller.isPanning());
    for (int i = 0; i < 14; ++i)
        wheel(QPoint(40, 2), Qt::ScrollUpdate);
    // One event of 40 and fourteen more make 600 pixels, so the strip moves from 1 to 0.25. The 2
    // pixels of vertical drift in each event don't count, and a slow release from 0.25 rounds to
    // pane 0.
    EXPECT_NEAR(controller.paneContainerOffsetProgress(), 1.0 - 600.0 / 800.0, 1e-9);
    QTest::qWait(100); // fingers rest, then lift: no flick
    wheel(QPoint(0, 0), Qt::ScrollEnd);
    EXPECT_FALSE(controller.isPanning());
    EXPECT_DOUBLE_EQ(controller.paneContainerOffsetProgress(), 0.0);
}

TEST_F(PaneNavigationControllerTest, SeveralPanesPerScreenAndTheCloseButton)
{
    controller.setPanesPerScreen(2);
    Screen* a = push(QStringLiteral("A"));
    push(QStringLiteral("B"));
    EXPECT_EQ(controller.wrapper(0)->width(), 400);
    EXPECT_EQ(controller.lastVisiblePaneIndex(), 1);
    // Two panes of 400 fill the 800 pixels, so pushing B needs no scroll and both stay in sight.
    EXPECT_DOUBLE_EQ(controller.paneContainerOffsetProgress(), 0.0);
    PaneNavigationBar* bar = controller.wrapper(1)->navigationBar();
    EXPECT_TRUE(bar->backActsAsClose());
    EXPECT_EQ(bar->backButtonSymbol(), QStringLiteral("xmark"));

    QSignalSpy back(&controller, &PaneNavigationController::didGoBack);
    // In the second visible pane the button closes: pane 1 is removed rather than kept, the screen
    // to its left clears its selection once, and one didGoBack is sent.
    bar->backButton()->click();
    EXPECT_EQ(controller.paneCount(), 1);
    EXPECT_EQ(a->clearedSelections, 1);
    EXPECT_EQ(back.count(), 1);

    controller.setFirstPaneFullWidth(true);
    push(QStringLiteral("C"));
    // Full width applies to pane 0 alone; pane 1 still gets half of the 800 pixels.
    EXPECT_EQ(controller.wrapper(0)->width(), 800);
    EXPECT_EQ(controller.wrapper(1)->width(), 400);
}

TEST_F(PaneNavigationControllerTest, DiscardedPanesDetachTheirScreens)
{
    push(QStringLiteral("A"));
    Screen* b = push(QStringLiteral("B"));
    QPointer<Screen> guard = b;
    PaneWrapperViewController* wrapper = controller.wrapper(1);
    // Pane 0 is the last one kept, so B's pane goes. The wrapper is read on the next line, before
    // deferred deletions run.
    controller.removePanes(0, false);
    EXPECT_TRUE(wrapper->didUnplugViewController());
    // The attachments can be read only while the screen exists, so they are checked under the
    // guard. Both must be gone before the deletion itself happens.
    if (guard) {
        EXPECT_EQ(paneConfiguration(b), nullptr);
        EXPECT_EQ(paneNavigationController(b), nullptr);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard);
}

#include "PaneNavigationControllerTest.moc"

namespace {

// Measures its own painting, both how many paint events came and how much area they covered, so a
// test can tell a full repaint from several partial ones.
class CountingScreen : public QWidget {
public:
    explicit CountingScreen(QColor colour = Qt::darkCyan) : colour(colour) {}
    QColor colour;
    int paints = 0;
    qint64 paintedArea = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        // The region may be several separate rectangles. Adding them up counts what was really
        // asked for, where the bounding rectangle would count the gaps too.
        for (const QRect& part : event->region())
            paintedArea += qint64(part.width()) * part.height();
        QPainter(this).fillRect(rect(), colour);
    }
};

// The hue a pixel shows through dimming: what tells one screen's picture from another's.
int hueAt(const QImage& frame, int x, int y)
{
    // The hue is -1 for a pixel without colour, so a grey or black spot can't pass for one of the
    // coloured screens.
    return frame.pixelColor(x, y).hsvHue();
}

} // namespace

TEST_F(PaneNavigationControllerTest, APanMovesPicturesTakenWhenItBeginsAndTheScreensComeBackLive)
{
    auto* covered = new CountingScreen;
    auto* top = new CountingScreen;
    controller.pushViewController(covered, false);
    controller.pushViewController(top, false);
    // Paints at once, so the screens' first painting is over before the pan begins.
    controller.repaint();

    controller.panBegan(0.0);
    // Both the pane in sight and the one a back pan reveals have their pictures before the first frame.
    EXPECT_TRUE(controller.wrapper(0)->isPictureFrozen());
    EXPECT_TRUE(controller.wrapper(1)->isPictureFrozen());
    // Both baselines are read after the pan has begun, so painting done to take the pictures isn't
    // charged to the frames that follow.
    const qint64 coveredArea = covered->paintedArea;
    const int topPaints = top->paints;
    // The live screen stays in place under its picture, so the pointer a pan follows keeps its target.
    EXPECT_TRUE(top->isVisible());
    for (double translation : {40.0, 200.0, 400.0}) {
        controller.panChanged(translation);
        controller.repaint();
    }
    // The covered pane is drawn a part at a time as it comes into sight, each part once.
    EXPECT_GT(covered->paintedArea, coveredArea);
    // The area drawn since the baseline may not exceed one full screen. Drawing a part again in a
    // later frame would break this bound.
    EXPECT_LE(covered->paintedArea - coveredArea, qint64(covered->width()) * covered->height());
    EXPECT_EQ(top->paints, topPaints);
    // The window shows the pictures: the covered pane, dimmed, left of the covering one.
    const QImage frame = controller.grab().toImage();
    EXPECT_EQ(frame.pixelColor(780, 300), QColor(Qt::darkCyan));
    EXPECT_LT(frame.pixelColor(200, 300).lightness(), QColor(Qt::darkCyan).lightness());

    // A pan of 400 / 800 leaves the strip at 0.5. Halves round away from zero, so this slow
    // release settles on pane 1.
    controller.panEnded(0.0);
    EXPECT_FALSE(controller.wrapper(0)->isPictureFrozen());
    EXPECT_FALSE(controller.wrapper(1)->isPictureFrozen());
    // Settled back on the top pane: its screen is live and the hidden pane keeps no picture to reuse.
    EXPECT_TRUE(top->isVisible());
    EXPECT_FALSE(controller.wrapper(1)->hasPicture());
    EXPECT_FALSE(controller.wrapper(0)->hasPicture());
}

namespace {

// A shown window: what it has painted is there to copy.
class ShownPanesTest : public PaneNavigationControllerTest {
protected:
    void SetUp() override
    {
        // The base part comes first, as it shows the controller and turns animation off before
        // anything is pushed.
        PaneNavigationControllerTest::SetUp();
        covered = new CountingScreen(Qt::darkRed);
        top = new CountingScreen(Qt::darkBlue);
        controller.pushViewController(covered, false);
        controller.pushViewController(top, false);
        QCoreApplication::processEvents();
        controller.repaint();
    }
    // The translation counts from where the pan began, not from the last call, and panBegan must
    // have been called. The repaint draws this frame before the window's content is copied.
    QImage panTo(double translation)
    {
        controller.panChanged(translation);
        controller.repaint();
        return controller.grab().toImage();
    }
    // Both screens belong to the controller's panes; the fixture just looks at them.
    CountingScreen* covered = nullptr;
    CountingScreen* top = nullptr;
};

} // namespace

TEST_F(ShownPanesTest, APanShowsWhatTheScreensHoldNowNotAnOlderPicture)
{
    // A first pan takes pictures of both panes and settles back.
    controller.panBegan(0.0);
    panTo(300.0);
    controller.panEnded(0.0);
    ASSERT_EQ(controller.firstVisiblePaneIndex(), 1);
    controller.repaint();

    // The hidden pane changes while out of sight, and the top one just before the pan, its paint still
    // pending.
    covered->colour = Qt::darkGreen;
    covered->update();
    top->colour = Qt::darkMagenta;
    // update() merely schedules a paint, and no events are processed before the pan begins. The
    // picture must therefore take in the new colour although the window still shows the old one.
    top->update();
    controller.panBegan(0.0);
    const QImage frame = panTo(400.0);
    // At 400 pixels the top pane covers the right half. The pixel at 780 is its plain colour,
    // while 200 lies on the covered pane, where dimming leaves only the hue to compare.
    EXPECT_EQ(frame.pixelColor(780, 300), QColor(Qt::darkMagenta));
    EXPECT_EQ(hueAt(frame, 200, 300), QColor(Qt::darkGreen).hsvHue());
    controller.panEnded(0.0);
}

TEST_F(ShownPanesTest, AWidgetOverThePanesStaysOutOfTheirPictures)
{
    // A child of the controller rather than of a pane, covering x from 500 to 599, so it lies
    // above the strip and doesn't move with it.
    auto* overlay = new QWidget(&controller);
    overlay->setAutoFillBackground(true);
    QPalette palette = overlay->palette();
    palette.setColor(QPalette::Window, Qt::yellow);
    overlay->setPalette(palette);
    overlay->setGeometry(500, 250, 100, 100);
    overlay->show();
    QCoreApplication::processEvents();
    controller.repaint();

    controller.panBegan(0.0);
    const QImage frame = panTo(150.0);
    // The overlay stays where it is; the pane moved under it shows its own colour where the overlay was.
    EXPECT_EQ(frame.pixelColor(550, 300), QColor(Qt::yellow));
    // After a move of 150, x = 680 shows what was at 530 when the pan began, a spot under the
    // overlay. A picture copied with the overlay in it would be yellow here.
    EXPECT_EQ(frame.pixelColor(680, 300), QColor(Qt::darkBlue));
    controller.panEnded(0.0);
}

TEST_F(ShownPanesTest, APictureDrawnAPartAtATimeShowsAllOfWhatIsInSight)
{
    struct Case {
        int fromPane;
        double step;
        double to;
    };
    // Back over the covered pane at several speeds, forward to a pane kept on the right, and on into
    // nothing.
    for (const Case& c : {Case{1, 7.0, 350.0}, Case{1, 40.0, 600.0}, Case{1, 120.0, 720.0}, Case{0, -25.0, -500.0},
                          Case{1, -30.0, -300.0}}) {
        SCOPED_TRACE(c.step);
        controller.scrollToPane(c.fromPane, false);
        QCoreApplication::processEvents();
        controller.repaint();
        controller.panBegan(0.0);
        QImage stepped;
        double t = 0.0;
        // Comparing magnitudes lets one loop serve both directions. A step of 7 towards 350 gives
        // 50 frames, and 120 towards 720 just 6, so slow and fast uncovering are both tried.
        while (std::abs(t + c.step) <= std::abs(c.to)) {
            t += c.step;
            stepped = panTo(t);
        }
        // Frames that stay put draw the rest of the picture until it is whole.
        QImage whole;
        for (int frame = 0; frame < 16; ++frame)
            whole = panTo(t);
        // The last moving frame must already equal the finished one. A strip in sight but not yet
        // drawn would make the two images differ.
        EXPECT_EQ(stepped, whole);
        controller.panEnded(0.0);
        controller.scrollToPane(1, false);
        controller.repaint();
    }
}
