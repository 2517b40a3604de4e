#include "PlayerScreensFixture.h"

#include "Tolva/Player/FullScreenPlayer.h"
#include "Tolva/Player/PlayerButtons.h"
#include "Tolva/Player/VisualizerModel.h"
#include "Tolva/Player/VisualizerView.h"

#include "TolvaCore/Playback/Audio/AudioTap.h"

#include <cmath>

using namespace Tolva;

TEST(VisualizerModelTest, TheLineCollapsesAfterHalfASecondOfQuietAndComesBackWithTheMusic)
{
    VisualizerModel model;
    for (int i = 0; i < 30; ++i) // 0.5 s of quiet: not yet
        model.step(1.0 / 60.0, 0.01f);
    EXPECT_DOUBLE_EQ(model.collapse(), 0.0);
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
    EXPECT_GE(model.beatCount(), 20);
    EXPECT_LE(model.beatCount(), 34); // 10 s at most one per 0.3 s
    VisualizerModel steady;
    for (int frame = 0; frame < 600; ++frame)
        steady.step(1.0 / 60.0, 0.5f); // loud but even: beats only at the start
    EXPECT_LE(steady.beatCount(), 2); // only while its average is still rising

    VisualizerModel turning;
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
    for (int second = 0; second < 160; ++second) {
        model.step(1.0, 0.1f);
        if (seen.empty() || seen.back() != model.presetIndex())
            seen.push_back(model.presetIndex());
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 0}));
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
    EXPECT_EQ(lissajous[0].position, QPointF(-1.0, 0.5));
    EXPECT_EQ(lissajous[1].position, QPointF(0.0, 0.0));
    const auto scope = VisualizerModel::vertices(P::scope, left, right, 3);
    EXPECT_DOUBLE_EQ(scope.front().position.x(), -0.9);
    EXPECT_DOUBLE_EQ(scope.back().position.x(), 0.9);
    EXPECT_DOUBLE_EQ(scope.back().position.y(), 0.8);
    const auto circle = VisualizerModel::vertices(P::circle, left, right, 3);
    EXPECT_NEAR(std::hypot(circle.back().position.x(), circle.back().position.y()), 0.9, 1e-9);
    EXPECT_EQ(lissajous.front().brightness, lissajous[1].brightness);
    EXPECT_TRUE(VisualizerModel::vertices(P::spiral, left, right, 1).empty());
}

namespace {
class VisualizerViewTest : public PlayerScreensTesting::PlayerScreensFixture {};
} // namespace

TEST_F(VisualizerViewTest, ItFeedsAndDrawsOnlyWhileSwitchedOnAndShownAndTheSwitchIsRemembered)
{
    FullScreenPlayer page(player);
    page.resize(1200, 800);
    page.show();
    EXPECT_TRUE(page.visualizer()->isHidden());
    EXPECT_FALSE(player->engine().tap().visualizer().isActive());
    page.visualizerButton()->click();
    EXPECT_FALSE(page.visualizer()->isHidden());
    EXPECT_TRUE(page.visualizer()->isFollowingFrames());
    EXPECT_TRUE(player->engine().tap().visualizer().isActive());
    EXPECT_FALSE(player->hasActiveTimer()); // nothing plays: no frames
    page.visualizer()->frame();
    EXPECT_GT(page.visualizer()->model().presetIndex() + 1, 0);

    FullScreenPlayer another(player);
    EXPECT_TRUE(another.visualizerButton()->isChecked()); // the setting was stored

    page.visualizerButton()->click();
    another.showVisualizer(false);
    EXPECT_TRUE(page.visualizer()->isHidden());
    EXPECT_FALSE(page.visualizer()->isFollowingFrames());
    EXPECT_FALSE(player->engine().tap().visualizer().isActive());
}
