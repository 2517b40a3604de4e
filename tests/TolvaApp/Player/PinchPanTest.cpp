// Pinching the full-screen artwork zooms about the fingers and springs back; keys and the wheel zoom too.
#include "PlayerScreensFixture.h"

#include "Tolva/Player/FullScreen/ArtworkPinch.h"
#include "Tolva/Player/FullScreen/FullScreenPlayer.h"
#include "Tolva/Player/FullScreen/PinchPan.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <memory>

using namespace Tolva;
using State = PinchPanRecognizer::State;

// Follows a pinch from raw touches to the zoomed artwork. The recogniser turns up to two fingers
// into a state, a centroid, a distance and an angle; the zoom turns these into a scale and an
// offset; and the page feeds both from real touch, key and wheel events. When one finger lifts,
// the recogniser's count callback must anchor the zoom anew before the next apply, or the picture
// would jump. The first tests use the parts alone with exact numbers, the others a shown page.
TEST(PinchPanRecognizerTest, TwoFingersBeginAtOnceOneGoesOnAndAThirdIsIgnored)
{
    PinchPanRecognizer touches;
    int countChanges = 0;
    touches.onTouchCountChanged = [&] { ++countChanges; };
    touches.touchesBegan({{1, {10, 10}}});
    EXPECT_EQ(touches.state(), State::possible); // one finger never starts it
    touches.touchesBegan({{2, {30, 10}}});
    EXPECT_EQ(touches.state(), State::began); // before any movement
    EXPECT_DOUBLE_EQ(touches.distance(), 20);
    EXPECT_EQ(touches.centroid(), QPointF(20, 10));
    touches.touchesBegan({{3, {90, 90}}});
    EXPECT_EQ(touches.touchCount(), 2);
    // The callback is silent while fingers are added here; lifting one during the gesture is what
    // calls it.
    EXPECT_EQ(countChanges, 0);
    touches.touchesMoved({{2, {10, 30}}});
    EXPECT_EQ(touches.state(), State::changed);
    // The second finger is now straight below the first, from (10, 10) to (10, 30), and y grows
    // downwards, so the angle is a quarter turn.
    EXPECT_NEAR(touches.angle(), M_PI / 2, 1e-12);
    touches.touchesEnded({1});
    EXPECT_EQ(touches.state(), State::changed);
    EXPECT_EQ(countChanges, 1);
    // A single finger has no spread, so whoever divides by the distance must take a new start at
    // this point.
    EXPECT_DOUBLE_EQ(touches.distance(), 0);
    touches.touchesEnded({2});
    EXPECT_EQ(touches.state(), State::ended);

    PinchPanRecognizer lone;
    lone.touchesBegan({{1, {0, 0}}});
    lone.touchesCancelled({1});
    EXPECT_EQ(lone.state(), State::failed); // never began
    PinchPanRecognizer cancelled;
    cancelled.touchesBegan({{1, {0, 0}}, {2, {5, 0}}});
    cancelled.touchesCancelled({1, 2});
    EXPECT_EQ(cancelled.state(), State::cancelled);
}

TEST(PinchZoomTest, TheScaleFollowsTheSpreadWithResistanceAndTheContentStaysUnderTheFingers)
{
    struct Case {
        double spread; // of the starting distance
        double shown;
    };
    // Past 0.96 and 4.2 an excess e shows as e / (1 + 3e). Half the spread is 0.46 below 0.96,
    // giving 0.46 / 2.38; six times is 1.8 above 4.2, giving 1.8 / 6.4 = 0.28125.
    const Case cases[] = {{1, 1}, {2, 2}, {0.5, 0.96 - 0.46 / 2.38}, {6, 4.48125}};
    const QPointF centre(100, 100);
    for (const Case& c : cases) {
        PinchZoom zoom;
        zoom.begin(QPointF(100, 100), 40, centre);
        zoom.apply(QPointF(100, 100), 40 * c.spread, centre);
        EXPECT_NEAR(zoom.scale(), c.shown, 1e-9) << c.spread;
    }
    // A pinch about a point off the centre keeps that point of the content under the fingers; lifting
    // one finger turns it into a pan at the same scale.
    PinchPanRecognizer touches;
    PinchZoom zoom;
    touches.touchesBegan({{1, {110, 120}}, {2, {150, 120}}});
    zoom.begin(touches, centre);
    // The spread grows from 40 to 80 while the centroid stays at (130, 120), so this is a pure
    // doubling about that point.
    touches.touchesMoved({{1, {90, 120}}, {2, {170, 120}}});
    zoom.apply(touches, centre);
    EXPECT_DOUBLE_EQ(zoom.scale(), 2);
    const QPointF pivot(130, 120);
    EXPECT_EQ(zoom.transform(centre).map(pivot), pivot);
    // The transform is inverted to find which point of the content lies under the second finger:
    // (150, 120), as 130 + 2 * 20 = 170.
    const QPointF underFinger = zoom.transform(centre).inverted().map(QPointF(170, 120));
    // Without the new anchor, lifting a finger would move the centroid from 130 to 170 and drop
    // the distance to 0, changing both place and scale.
    touches.onTouchCountChanged = [&] { zoom.reanchor(touches, centre); };
    touches.touchesEnded({1});
    zoom.apply(touches, centre);
    EXPECT_DOUBLE_EQ(zoom.scale(), 2);
    // The finger moves by (30, 30), and the content point found above must move with it.
    touches.touchesMoved({{2, {200, 150}}});
    zoom.apply(touches, centre);
    const QPointF now = zoom.transform(centre).map(underFinger);
    EXPECT_NEAR(now.x(), 200, 1e-9);
    EXPECT_NEAR(now.y(), 150, 1e-9);
}

namespace {
class ArtworkPinchTest : public PlayerScreensTesting::PlayerScreensFixture {};
} // namespace

TEST_F(ArtworkPinchTest, TwoFingersOnTheFullScreenArtworkZoomItAndItSpringsBackWhenTheyLift)
{
    FullScreenPlayer page(player);
    page.resize(1200, 800);
    page.show();
    ArtworkPinch* pinch = page.artworkPinch();
    std::vector<bool> told;
    pinch->onPinchStateChanged = [&](bool zooming) { told.push_back(zooming); };
    const std::unique_ptr<QPointingDevice> touchScreen(QTest::createTouchDevice()); // ours to delete
    QPointingDevice* screen = touchScreen.get();
    const QPointF middle = page.artworkRect().center();
    // The fingers start 40 apart and each moves 40 outwards, so the spread becomes 120 and the
    // scale 3.
    const QPoint a = (middle - QPointF(20, 0)).toPoint();
    const QPoint b = (middle + QPointF(20, 0)).toPoint();
    QTest::touchEvent(&page, screen).press(0, a, &page);
    EXPECT_FALSE(pinch->isZoomActive()); // one finger: nothing
    // Each statement sends one touch event, which has to list the finger already down as
    // stationary beside the new one.
    QTest::touchEvent(&page, screen).stationary(0).press(1, b, &page);
    EXPECT_TRUE(pinch->isZoomActive());
    QTest::touchEvent(&page, screen).move(0, a - QPoint(40, 0), &page).move(1, b + QPoint(40, 0), &page);
    EXPECT_NEAR(pinch->transform().m11(), 3.0, 1e-9);
    QTest::touchEvent(&page, screen).release(0, a - QPoint(40, 0), &page).release(1, b + QPoint(40, 0), &page);
    EXPECT_FALSE(pinch->isZoomActive());
    EXPECT_TRUE(pinch->transform().isIdentity());
    EXPECT_EQ(told, (std::vector<bool>{true, false}));

    // Fingers put down beside the artwork do not zoom it.
    told.clear();
    QTest::touchEvent(&page, screen).press(0, QPoint(5, 5), &page).press(1, QPoint(25, 5), &page);
    EXPECT_FALSE(pinch->isZoomActive());
    QTest::touchEvent(&page, screen).release(0, QPoint(5, 5), &page).release(1, QPoint(25, 5), &page);
    EXPECT_TRUE(told.empty());
}

TEST(ArtworkKeyZoomTest, EachStepScalesAboutItsPointBetweenOneAndTheMost)
{
    struct Case {
        double startScale;
        double factor;
        double expectedScale;
    };
    // A product outside the limits is cut to them: 1 * 0.8 stays at 1, and 4 * 1.25 = 5 becomes
    // 4.2.
    const Case cases[] = {
        {1, 1.25, 1.25},     // in
        {1.25, 0.8, 1},      // back out to rest
        {1, 0.8, 1},         // never below the artwork's size
        {4, 1.25, 4.2},      // never past the most
        {2, 0, 2},           // a step that makes no sense changes nothing
        {2, std::nan(""), 2},
    };
    const QPointF at(300, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startScale * 100 + c.factor);
        // Move, scale and move back: the start is already zoomed about the same point, so that
        // point must map to itself afterwards.
        const QTransform start = QTransform::fromTranslate(at.x(), at.y()).scale(c.startScale, c.startScale).translate(-at.x(), -at.y());
        const QTransform stepped = ArtworkPinch::steppedZoom(start, c.factor, at);
        EXPECT_NEAR(stepped.m11(), c.expectedScale, 1e-9);
        EXPECT_NEAR(stepped.m22(), c.expectedScale, 1e-9);
        // The point zoomed about stays where it was; at rest the artwork is centred again.
        const QPointF mapped = stepped.map(at);
        EXPECT_NEAR(mapped.x(), at.x(), 1e-9);
        EXPECT_NEAR(mapped.y(), at.y(), 1e-9);
        if (c.expectedScale == 1) {
            EXPECT_TRUE(stepped.isIdentity());
        }
    }
}

TEST_F(ArtworkPinchTest, KeysAndTheWheelWithCtrlZoomTheFullScreenArtworkAndZeroSpringsItBack)
{
    FullScreenPlayer page(player);
    page.resize(1200, 800);
    page.show();
    ArtworkPinch* pinch = page.artworkPinch();
    QTest::keyClick(&page, Qt::Key_Plus);
    EXPECT_NEAR(pinch->transform().m11(), 1.25, 1e-9);
    // The equals key zooms in just as plus does: 1.25 * 1.25 = 1.5625, and one minus leads back to
    // 1.25.
    QTest::keyClick(&page, Qt::Key_Equal);
    EXPECT_NEAR(pinch->transform().m11(), 1.5625, 1e-9);
    QTest::keyClick(&page, Qt::Key_Minus);
    EXPECT_NEAR(pinch->transform().m11(), 1.25, 1e-9);
    EXPECT_FALSE(pinch->isZoomActive()); // kept, not a gesture: the idle hide and touches go on
    QTest::keyClick(&page, Qt::Key_0);
    // The way back to rest takes time, unlike the steps above, so it is allowed to finish first.
    settle();
    EXPECT_TRUE(pinch->transform().isIdentity());

    // A wheel turns the page's own zoom only with Ctrl, about the pointer.
    const QPointF at = page.artworkRect().center() + QPointF(40, 30);
    QWheelEvent plain(at, page.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&page, &plain);
    EXPECT_TRUE(pinch->transform().isIdentity());
    // 240 is two wheel notches of 120, so the zoom is two steps, 1.25 * 1.25. The pointer is off
    // the centre, which tells a zoom about it from one about the middle.
    QWheelEvent withCtrl(at, page.mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&page, &withCtrl);
    EXPECT_NEAR(pinch->transform().m11(), 1.5625, 1e-9);
    EXPECT_NEAR(pinch->transform().map(at).x(), at.x(), 1e-9);
    EXPECT_NEAR(pinch->transform().map(at).y(), at.y(), 1e-9);
    QTest::keyClick(&page, Qt::Key_Escape);
    EXPECT_FALSE(page.isVisible());
}
