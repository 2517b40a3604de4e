// The visualiser follows the music's beats and quiet, draws only while on and shown, and falls back to QPainter.
#include "PlayerScreensFixture.h"

#include "Tolva/Player/Bar/PlayerButtons.h"
#include "Tolva/Player/FullScreen/FullScreenPlayer.h"
#include "Tolva/Player/Visualizer/VisualizerBackend.h"
#include "Tolva/Player/Visualizer/VisualizerModel.h"
#include "Tolva/Player/Visualizer/VisualizerPainterSurface.h"
#include "Tolva/Player/Visualizer/VisualizerRenderer.h"
#include "Tolva/Player/Visualizer/VisualizerView.h"

#include "TolvaCore/Playback/Audio/AudioTap.h"

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>

#include <cmath>

using namespace Tolva;

// Checks the visualiser from its arithmetic up to real surfaces. The model tests feed step() a
// frame length and a level, then read collapse, beats, preset and uniforms; the ring and backend
// tests need no GPU either. The view tests write samples into the tap of the shared player's
// engine and call frame() by hand, so they don't wait for a running frame timer. The last test
// draws through a real OpenGL context and skips itself where none can be made.
TEST(VisualizerModelTest, TheLineCollapsesAfterHalfASecondOfQuietAndComesBackWithTheMusic)
{
    VisualizerModel model;
    for (int i = 0; i < 30; ++i) // 0.5 s of quiet: not yet
        model.step(1.0 / 60.0, 0.01f);
    EXPECT_DOUBLE_EQ(model.collapse(), 0.0);
    // 300 more quiet frames are 5 s, enough for the collapse to run nearly to its end; the bound
    // leaves room for an approach that stops just short of 1.
    for (int i = 0; i < 300; ++i)
        model.step(1.0 / 60.0, 0.01f);
    EXPECT_GT(model.collapse(), 0.99);
    for (int i = 0; i < 300; ++i)
        model.step(1.0 / 60.0, 0.3f);
    EXPECT_LT(model.collapse(), 0.01);
}

TEST(VisualizerModelTest, BeatsComeAtMostEveryThirdOfASecondAndEveryEighthTurnsTheRotation)
{
    VisualizerModel model;
    // A loud frame every 0.1 s over silence: only those at least 0.3 s apart count.
    for (int frame = 0; frame < 600; ++frame)
        model.step(1.0 / 60.0, frame % 6 == 0 ? 0.9f : 0.0f);
    // The loud frames come 100 times in 10 s. The lower bound of 20 keeps the limit from being met
    // by simply dropping the beats.
    EXPECT_GE(model.beatCount(), 20);
    EXPECT_LE(model.beatCount(), 34); // 10 s at most one per 0.3 s
    VisualizerModel steady;
    for (int frame = 0; frame < 600; ++frame)
        steady.step(1.0 / 60.0, 0.5f); // loud but even: beats only at the start
    EXPECT_LE(steady.beatCount(), 2); // only while its average is still rising

    VisualizerModel turning;
    // A turn is 0.4 s of silence and a loud frame of 0.01 s, so the loud frames lie 0.41 s apart.
    // That is beyond the 0.3 s gap, and the eight turns give exactly eight beats, the number that
    // flips the sign.
    for (int beat = 0; beat < 8; ++beat) {
        turning.step(0.4, 0.0f);
        turning.step(0.01, 1.0f);
    }
    EXPECT_EQ(turning.beatCount(), 8);
    EXPECT_EQ(turning.rotationSign(), -1.0);
}

TEST(VisualizerModelTest, PresetsFollowEachOtherEveryThirtySeconds)
{
    VisualizerModel model;
    std::vector<int> seen;
    // 160 steps of one second cross five changes, at 30, 60, 90, 120 and 150 s, so the fifth must
    // wrap from preset 4 back to 0.
    for (int second = 0; second < 160; ++second) {
        model.step(1.0, 0.1f);
        // Only changes are recorded; the test for an empty list comes first because back() on an
        // empty vector is undefined.
        if (seen.empty() || seen.back() != model.presetIndex())
            seen.push_back(model.presetIndex());
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 0}));
    // A NaN added to a running time would stay there for good, since any sum with NaN is NaN, so
    // such a frame length has to be dropped before it is added.
    model.step(std::numeric_limits<double>::quiet_NaN(), 0.1f); // ignored
    EXPECT_EQ(model.presetIndex(), 0);
}

TEST(VisualizerModelTest, SamplesBendIntoEachPathAndOutOfRangeSamplesAreClamped)
{
    const float left[] = {-3.0f, 0.0f, 1.0f};
    const float right[] = {0.5f, std::nanf(""), 1.0f};
    using P = VisualizerModel::Path;
    const auto lissajous = VisualizerModel::vertices(P::lissajous, left, right, 3);
    ASSERT_EQ(lissajous.size(), 3u);
    // Left gives x and right gives y: -3 is clamped to -1, 0.5 passes unchanged, and the NaN of
    // the second sample becomes 0.
    EXPECT_EQ(lissajous[0].position, QPointF(-1.0, 0.5));
    EXPECT_EQ(lissajous[1].position, QPointF(0.0, 0.0));
    const auto scope = VisualizerModel::vertices(P::scope, left, right, 3);
    // The scope spreads the samples by their index from x = -0.9 to 0.9, and a full-scale sample
    // of 1 reaches a height of 0.8.
    EXPECT_DOUBLE_EQ(scope.front().position.x(), -0.9);
    EXPECT_DOUBLE_EQ(scope.back().position.x(), 0.9);
    EXPECT_DOUBLE_EQ(scope.back().position.y(), 0.8);
    const auto circle = VisualizerModel::vertices(P::circle, left, right, 3);
    // Only the distance from the middle is checked, so the test holds at whatever angle the last
    // sample falls: full scale lies at radius 0.9.
    EXPECT_NEAR(std::hypot(circle.back().position.x(), circle.back().position.y()), 0.9, 1e-9);
    EXPECT_EQ(lissajous.front().brightness, lissajous[1].brightness);
    // One sample cannot make a line, so the result is empty rather than a single point.
    EXPECT_TRUE(VisualizerModel::vertices(P::spiral, left, right, 1).empty());
}

TEST(VisualizerModelTest, EachFrameMovesAndFadesTheTrailByItsLengthAndItsPreset)
{
    VisualizerModel model;
    model.step(1.0 / 60.0, 0.0f);
    VisualizerModel::Uniforms u = model.uniforms(1.0 / 60.0);
    // Without a beat the zoom is 1 - 0.3 / 60 = 0.995 for a frame of 1/60 s.
    EXPECT_NEAR(u.zoom, 0.995, 1e-12);
    // The share kept is given per second and raised to the frame length: 0.03 to the power 1/60 is
    // about 0.943 a frame. The third channel keeps 0.05 a second and so fades a little more
    // slowly, while the fourth stays at 1.
    EXPECT_NEAR(u.trailDecay[0], std::pow(0.03, 1.0 / 60.0), 1e-6);
    EXPECT_NEAR(u.trailDecay[2], std::pow(0.05, 1.0 / 60.0), 1e-6);
    EXPECT_EQ(u.trailDecay[3], 1.0f);
    EXPECT_DOUBLE_EQ(u.glowRadius, 2.0);
    EXPECT_DOUBLE_EQ(u.warp, 0.5 / 60.0);
    // The kept share holds per second, whatever the frame rate.
    const VisualizerModel::Uniforms slow = model.uniforms(1.0 / 30.0);
    // One frame of 1/30 s must keep as much as two of 1/60 s, which is the short frame's factor
    // squared.
    EXPECT_NEAR(double(slow.trailDecay[1]), std::pow(double(u.trailDecay[1]), 2), 1e-6);

    model.step(1.0 / 60.0, 0.9f); // a beat pushes the zoom for a moment
    // The first beat need not wait out the 0.3 s gap: this one comes on the second frame, after
    // about 0.03 s.
    EXPECT_EQ(model.beatCount(), 1);
    // The beat takes a further 0.012 off the usual 0.995, which gives 0.983.
    EXPECT_NEAR(model.uniforms(1.0 / 60.0).zoom, 1 - 0.3 / 60 - 0.012, 1e-12);

    // The last preset drifts and turns the other way after eight beats.
    VisualizerModel late;
    // Four presets of 30 s pass in 120 steps, which leaves the model at the fifth, index 4. The
    // level is 0 throughout, so no beat has flipped the sign and the rotation below is still
    // positive: 0.18 * 0.5 = 0.09.
    for (int second = 0; second < 120; ++second)
        late.step(1.0, 0.0f);
    ASSERT_EQ(late.presetIndex(), 4);
    u = late.uniforms(0.5);
    EXPECT_DOUBLE_EQ(u.drift.y(), 0.03);
    EXPECT_DOUBLE_EQ(u.rotation, 0.18 * 0.5);
    EXPECT_DOUBLE_EQ(late.uniforms(std::nan("")).zoom, 1.0); // a broken frame length moves nothing
}

TEST(VisualizerRendererTest, LinesGoToTheThreeBuffersInTurnAndAreCutToTheirRoom)
{
    VisualizerLineRing ring;
    std::vector<int> used;
    // take() moves on before it hands out a buffer, so a fresh ring starts with 1 and comes back
    // to it on the fourth upload.
    for (int upload = 0; upload < 4; ++upload) {
        ring.take(1024);
        used.push_back(ring.buffer);
    }
    EXPECT_EQ(used, (std::vector<int>{1, 2, 0, 1}));
    EXPECT_EQ(ring.vertexCount, 1024);
    ring.take(3000);
    // A line longer than a buffer's room of 2048 vertices is cut, not refused, and this upload
    // moves the ring from buffer 1 to 2.
    EXPECT_EQ(ring.vertexCount, 2048);
    ring.take(1); // no line, and the buffer the GPU may read is left alone
    EXPECT_EQ(ring.vertexCount, 0);
    EXPECT_EQ(ring.buffer, 2);
}

TEST(VisualizerBackendTest, OpenGLOnlyWhereAContextRendersIntoTexturesAndTheUserAllowsIt)
{
    using VisualizerBackend::Kind;
    // One row of the truth table: what was found out about the platform and the user's choice, and
    // the kind that must follow.
    struct Case {
        VisualizerBackend::Probe probe;
        Kind kind;
    };
    // OpenGL needs both a context and framebuffer objects, and the forced painter overrides them
    // even when both are there.
    const Case cases[] = {
        {{false, false, false}, Kind::painter},
        {{true, false, false}, Kind::painter},
        {{false, true, false}, Kind::painter},
        {{true, true, false}, Kind::openGL},
        {{true, true, true}, Kind::painter},
    };
    // The flags are streamed into the message because all rows share this one check and could not
    // be told apart by it.
    for (const Case& c : cases)
        EXPECT_EQ(VisualizerBackend::choose(c.probe), c.kind) << c.probe.context << c.probe.framebufferObjects << c.probe.forcedPainter;
}

namespace {
// Adds nothing to the shared fixture, which brings the player and the hand-moved clock; it only
// gives these tests a suite name of their own.
class VisualizerViewTest : public PlayerScreensTesting::PlayerScreensFixture {};
} // namespace

TEST_F(VisualizerViewTest, ItFeedsAndDrawsOnlyWhileSwitchedOnAndShownAndTheSwitchIsRemembered)
{
    FullScreenPlayer page(player);
    page.resize(1200, 800);
    page.show();
    EXPECT_TRUE(page.visualizer()->isHidden());
    // The tap belongs to the player's engine, not to the page, so its state shows whether a view
    // is asking for samples.
    EXPECT_FALSE(player->engine().tap().visualizer().isActive());
    page.visualizerButton()->click();
    EXPECT_FALSE(page.visualizer()->isHidden());
    EXPECT_TRUE(page.visualizer()->isFollowingFrames());
    EXPECT_TRUE(player->engine().tap().visualizer().isActive());
    EXPECT_FALSE(player->hasActiveTimer()); // nothing plays: no frames
    // With no timer running, the frame is asked for by hand; it has to work with nothing playing
    // as well.
    page.visualizer()->frame();
    EXPECT_GT(page.visualizer()->model().presetIndex() + 1, 0);

    FullScreenPlayer another(player);
    EXPECT_TRUE(another.visualizerButton()->isChecked()); // the setting was stored

    page.visualizerButton()->click();
    // The second page came up switched on from the stored setting. Both pages share one player and
    // so one tap, and both are switched off before the tap is expected to be idle.
    another.showVisualizer(false);
    EXPECT_TRUE(page.visualizer()->isHidden());
    EXPECT_FALSE(page.visualizer()->isFollowingFrames());
    EXPECT_FALSE(player->engine().tap().visualizer().isActive());
}

TEST_F(VisualizerViewTest, WithoutOpenGLItDrawsTheLineIntoItsTrailWithQPainter)
{
    // The offscreen platform makes no OpenGL context.
    ASSERT_FALSE(VisualizerBackend::probe().context);
    VisualizerView view(player);
    EXPECT_EQ(view.kind(), VisualizerBackend::Kind::painter);
    view.resize(640, 360);
    view.show();
    view.setActive(true);
    // Interleaved stereo: two floats for each of the tap's frames, left at the even and right at
    // the odd places.
    std::vector<float> tone(2 * VisualizerTap::capacity);
    for (int i = 0; i < VisualizerTap::capacity; ++i) {
        // Sine on the left and cosine on the right have squares that add up to 1, so the points
        // keep a distance of 0.6 from the middle when left is taken as x and right as y.
        tone[std::size_t(2 * i)] = float(0.6 * std::sin(i * 0.05));
        tone[std::size_t(2 * i + 1)] = float(0.6 * std::cos(i * 0.05));
    }
    player->engine().tap().visualizer().write(tone.data(), VisualizerTap::capacity, 2);
    view.frame();
    // A cast to a reference throws std::bad_cast on another kind of surface, so the test fails
    // here instead of going on with a null pointer.
    const auto& surface = dynamic_cast<VisualizerPainterSurface&>(view.surface());
    EXPECT_EQ(surface.geometry(), view.rect());
    // A circle of radius 0.6 around the middle: lit on it, dark at the centre.
    const QImage& trail = surface.trail();
    const int half = VisualizerPainterSurface::trailSide / 2;
    // The point where the circle crosses the middle row on the right, with 0.9 of the half side as
    // full scale. For a side of 512 it would be 256 + int(138.24) = 394.
    const int onLine = half + int(0.6 * half * 0.9);
    int lit = 0;
    // Five rows are searched and red and green added together, so neither a line lying a pixel or
    // two off the middle row nor its tint decides the result.
    for (int dy = -2; dy <= 2; ++dy)
        lit = std::max(lit, qGreen(trail.pixel(onLine, half + dy)) + qRed(trail.pixel(onLine, half + dy)));
    EXPECT_GT(lit, 60);
    EXPECT_EQ(trail.pixel(half, half), qRgb(0, 0, 0));
    // Silence: the trail fades to black.
    std::fill(tone.begin(), tone.end(), 0.0f);
    // A full capacity of zeros leaves none of the tone in the tap to be drawn again.
    player->engine().tap().visualizer().write(tone.data(), VisualizerTap::capacity, 2);
    for (int frame = 0; frame < 240; ++frame) {
        // The clock moves only by hand, and the 240 steps make 4 s. The fade goes by time passed
        // and not by the number of frames, so the clock has to advance before each one.
        time.advanceSeconds(1.0 / 60.0);
        view.frame();
    }
    EXPECT_LT(qGreen(surface.trail().pixel(onLine, half)), 8);
    EXPECT_FALSE(view.grab().isNull());
}

TEST_F(VisualizerViewTest, AnOpenGLSurfaceThatCannotRunFallsBackToQPainterAndKeepsDrawing)
{
    VisualizerView view(player, VisualizerBackend::Kind::openGL);
    EXPECT_EQ(view.kind(), VisualizerBackend::Kind::openGL);
    EXPECT_TRUE(view.findChildren<QWidget*>().empty()); // no OpenGL widget in the window until shown
    // The size is set before the fallback, and no resize follows, so the new surface has to take
    // the view's rectangle by itself.
    view.resize(320, 200);
    view.useFallback();
    EXPECT_EQ(view.kind(), VisualizerBackend::Kind::painter);
    auto* painter = dynamic_cast<VisualizerPainterSurface*>(&view.surface());
    ASSERT_NE(painter, nullptr);
    EXPECT_EQ(painter->geometry(), view.rect());
    view.setActive(true);
    view.frame();
    // An object given to deleteLater() goes only when the event loop handles its deferred delete.
    // No loop runs here, so those events are sent by hand before the children are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view.findChildren<QWidget*>().size(), 1u); // the OpenGL surface has gone
}

// Only where the platform makes an OpenGL context (not offscreen): the three passes draw and fade.
TEST(VisualizerRendererTest, TheLineIsAddedToTheTrailWhichFadesToBlack)
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    // The order matters: a context must be created before it can be made current. GTEST_SKIP also
    // leaves the test, so nothing below runs without a context.
    if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface))
        GTEST_SKIP() << "no OpenGL context on this platform";
    {
        // The renderer and the framebuffer live in an inner block so that they are destroyed while
        // the context is still current, as OpenGL needs it to free their objects.
        std::unique_ptr<VisualizerRenderer> renderer = VisualizerRenderer::make();
        ASSERT_NE(renderer, nullptr);
        EXPECT_FALSE(renderer->setDrawableSize(QSize(0, 64))); // no trails yet
        EXPECT_FALSE(renderer->hasTrails());
        ASSERT_TRUE(renderer->setDrawableSize(QSize(64, 64)));
        QOpenGLFramebufferObject screen(QSize(64, 64));
        // Silent samples lie at height 0, so the scope becomes a straight line along row 32 of the
        // 64, far from row 4, which must stay black.
        const std::vector<float> silence(256, 0.0f);
        renderer->uploadLine(VisualizerModel::vertices(VisualizerModel::Path::scope, silence.data(), silence.data(), 256));
        VisualizerModel::Uniforms u;
        u.lineColor = {1, 1, 1, 1};
        renderer->setUniforms(u);
        renderer->advance();
        renderer->composite(screen.handle());
        QImage shown = screen.toImage();
        EXPECT_GT(qRed(shown.pixel(32, 32)), 100); // the flat scope line across the middle
        EXPECT_EQ(qRed(shown.pixel(32, 4)), 0);
        // An empty upload leaves no line to add, so the advances that follow can only fade the
        // trail.
        renderer->uploadLine({});
        for (int frame = 0; frame < 200; ++frame)
            renderer->advance();
        renderer->composite(screen.handle());
        shown = screen.toImage();
        // Exactly 0 is more than multiplying promises: with 8 bits a channel, 10 * 0.96 is 9.6 and
        // rounds back to 10, so a trail that was only multiplied could stop short of black.
        EXPECT_EQ(qRed(shown.pixel(32, 32)), 0); // even a slow fade reaches black
        EXPECT_EQ(renderer->drawableSize(), QSize(64, 64));
    }
    context.doneCurrent();
}
