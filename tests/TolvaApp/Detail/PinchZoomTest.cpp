// Pinch zoom keeps the point under the fingers and its scale near the limits; the viewer closes on a drag.
#include "Tolva/Detail/Album/ArtworkViewer.h"
#include "Tolva/Detail/PinchZoomTransformTracker.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QToolButton>

#include <cmath>

namespace {

using Tolva::ArtworkViewer;
using Tolva::PinchSample;
using Tolva::PinchZoomTransformTracker;

TEST(PinchZoomTransformTracker, RubberBandFromATable)
{
    const PinchZoomTransformTracker tracker; // 0.2 to 4.2, stiffness 3
    struct Case {
        double raw;
        double expected;
    };
    const std::vector<Case> cases{
        {1.0, 1.0}, {0.2, 0.2}, {4.2, 4.2},
        {0.1, 0.2 - 0.1 / (3 * 0.1 + 1)},   // under the minimum: pulled back
        {0.0, 0.2 - 0.2 / (3 * 0.2 + 1)},
        {5.2, 4.2 + 1.0 / (3 * 1.0 + 1)},   // over the maximum
        {1000.0, 4.2 + 995.8 / (3 * 995.8 + 1)},
    };
    for (const Case& each : cases)
        EXPECT_NEAR(tracker.rubberBandedScale(each.raw), each.expected, 1e-12) << each.raw;
    // However far the fingers go, the scale stays within a third of the limits.
    EXPECT_LT(tracker.rubberBandedScale(1e9), 4.2 + 1.0 / 3.0);
    EXPECT_GT(tracker.rubberBandedScale(-1e9), 0.2 - 1.0 / 3.0);
}

TEST(PinchZoomTransformTracker, ThePointUnderTheFingersStaysUnderThem)
{
    PinchZoomTransformTracker tracker;
    const QPointF centre(200, 150);
    const QTransform start = QTransform().rotateRadians(0.3).scale(1.5, 1.5) * QTransform::fromTranslate(10, -5);
    const PinchSample began{{260, 170}, 2, 100, 0.5};
    tracker.anchor(start, centre, began);
    EXPECT_NEAR(tracker.anchoredScale(), 1.5, 1e-9);
    // The fingers spread to twice the distance, turn by 0.2 and move.
    const PinchSample now{{300, 220}, 2, 200, 0.7};
    const QTransform moved = tracker.transform(centre, now);
    EXPECT_NEAR(tracker.currentScale(), 3.0, 1e-9);
    EXPECT_NEAR(std::atan2(moved.m12(), moved.m11()), 0.3 + 0.2, 1e-9);
    // The anchored point of the view, carried by the new transform about the centre, is at the fingers.
    const QPointF pivot = tracker.anchoredPivot();
    const QPointF carried = moved.map(pivot) + centre;
    EXPECT_NEAR(carried.x(), 300, 1e-9);
    EXPECT_NEAR(carried.y(), 220, 1e-9);
    // One finger left moves without scaling or turning.
    const QTransform panned = tracker.transform(centre, {{320, 230}, 1, 0, 0});
    EXPECT_NEAR(tracker.currentScale(), 1.5, 1e-9);
    EXPECT_NEAR(std::atan2(panned.m12(), panned.m11()), 0.3, 1e-9);
}

TEST(ArtworkViewer, FittedFramesFromATable)
{
    struct Case {
        QSizeF bounds;
        QSize image;
        QRectF expected;
    };
    const std::vector<Case> cases{
        {{800, 600}, {300, 300}, {100, 0, 600, 600}},
        {{800, 600}, {400, 100}, {0, 200, 800, 200}},
        {{800, 600}, {0, 100}, {100, 0, 600, 600}}, // no size: the centred square
        {{800, 600}, {}, {100, 0, 600, 600}},
    };
    for (const Case& each : cases)
        EXPECT_EQ(ArtworkViewer::fittedFrame(each.bounds, each.image), each.expected) << each.image.width() << "x" << each.image.height();
}

// Sends the pointer event at its time (milliseconds), as the window system would.
void sendPointer(QWidget* to, QEvent::Type type, const QPointF& at, quint64 time)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, to->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
    event.setTimestamp(time);
    QApplication::sendEvent(to, &event);
}

TEST(ArtworkViewer, DragsDownCloseFarOrFastEnoughAndClicksShowTheCloseButton)
{
    struct Case {
        const char* name;
        double dy;
        quint64 milliseconds;
        double shownShift; // how far the artwork follows the drag
        bool closes;
    };
    const Case cases[] = {
        {"short and slow", 100, 500, 100, false},
        {"at the distance", 128, 2000, 128, false},
        {"past the distance", 129, 2000, 129, true},
        {"short but flung", 60, 50, 60, true},
        {"up, at a fifth", -50, 500, -10, false},
    };
    for (const Case& each : cases) {
        QWidget window;
        window.resize(800, 600);
        window.show();
        QPointer<ArtworkViewer> viewer = new ArtworkViewer(QImage(), nullptr, &window);
        viewer->open();
        const QPointF start(400, 300);
        sendPointer(viewer, QEvent::MouseButtonPress, start, 1000);
        sendPointer(viewer, QEvent::MouseMove, start + QPointF(0, each.dy), 1000 + each.milliseconds);
        EXPECT_DOUBLE_EQ(viewer->zoomTransform().dy(), each.shownShift) << each.name;
        EXPECT_DOUBLE_EQ(viewer->zoomTransform().dx(), 0.0) << each.name;
        sendPointer(viewer, QEvent::MouseButtonRelease, start + QPointF(0, each.dy), 1001 + each.milliseconds);
        EXPECT_EQ(!viewer || viewer->isHidden(), each.closes) << each.name;
        if (!each.closes) {
            EXPECT_TRUE(viewer->zoomTransform().isIdentity()) << each.name << ": springs back";
        }
    }
    // The close button is hidden at first; a click shows it and the next hides it.
    QWidget window;
    window.resize(800, 600);
    window.show();
    QPointer<ArtworkViewer> viewer = new ArtworkViewer(QImage(), nullptr, &window);
    viewer->open();
    EXPECT_FALSE(viewer->closeButton()->isVisible());
    for (const bool shown : {true, false}) {
        sendPointer(viewer, QEvent::MouseButtonPress, {200, 200}, 10);
        sendPointer(viewer, QEvent::MouseButtonRelease, {200, 200}, 20);
        EXPECT_EQ(viewer->closeButton()->isVisible(), shown);
    }
}

} // namespace
