// The equaliser window changes the player, the stored settings and the tap, and shows changes made elsewhere.
#include "Tolva/Player/Equalizer/EqualizerPanel.h"
#include "Tolva/Player/Equalizer/EqualizerSceneDelegate.h"
#include "Tolva/Shell/WindowScenes.h"

#include "Support/TemporaryHome.h"
#include "Support/VirtualTime.h"
#include "TolvaCore/Playback/PlaybackTestSupport.h"

#include "Platform/Audio/RecordingAudioOutput.h"
#include "TolvaCore/Playback/PlaybackDefaults.h"
#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaUI/Theme/Theme.h"

#include "VeskKitCore/Defaults/Defaults.h"

#include <QCheckBox>
#include <QLabel>
#include <QSlider>
#include <QTest>

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;
using VeskKitCore::Defaults;

// Runs the equaliser panel against a real player that has a fake song source and a recording audio
// output. Control changes are followed from the slider or switch to the player, the stored
// defaults and the tap's snapshots; changes made on the player are followed back to the controls
// once pending work has run. The fixture's members are built in declaration order, so the
// temporary home and the virtual time exist before the player and outlive it. Slider positions are
// whole numbers: tenths of a decibel for the bands, halves for the preamp.
class EqualizerWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        queue = Queue::create(Queue::Options{source, {}, false});
        player = HybridPlayer::create(HybridPlayer::Options{queue, std::make_unique<Platform::RecordingAudioOutput>(), false});
        // Starts with the equaliser on, because the panel disables its sliders while it is off and
        // the tests need switching it off to be a real change.
        player->setEqualizerEnabled(true);
    }
    // Runs the work waiting on the virtual clock, so a test need not sleep before it looks at the
    // panel.
    void settle() { time.runPending(); }

    TestSupport::TemporaryHome home;
    TestSupport::VirtualTime time;
    std::shared_ptr<PlaybackTesting::FakeSongSource> source = std::make_shared<PlaybackTesting::FakeSongSource>();
    std::shared_ptr<Queue> queue;
    std::shared_ptr<HybridPlayer> player;
};

TEST_F(EqualizerWindowTest, TheWindowIsFixedInSizeTitledAndPaintedWithTheThemeAtOpening)
{
    WindowScenes scenes;
    scenes.setFactory(QStringLiteral("Equalizer"),
                      [this](const QVariantMap&) { return EqualizerSceneDelegate::makeWindow(player); });
    // The factory is registered as "Equalizer" but the window is opened by its longer identifier,
    // so the lookup from one to the other is tested as well.
    QWidget* window = scenes.open(QStringLiteral("org.tolva.equalizer"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Equalizer"));
    // Equal minimum and maximum sizes are what keep the window from being resized.
    EXPECT_EQ(window->minimumSize(), QSize(380, 348));
    EXPECT_EQ(window->maximumSize(), QSize(380, 348));
    // Read before the theme changes, so that the later check compares with the colour at opening
    // and not with the current one.
    const QColor atOpening = Theme::current().colors.contentBackground;
    EXPECT_EQ(window->palette().color(QPalette::Window), atOpening);
    EXPECT_NE(window->findChild<EqualizerPanel*>(), nullptr);
    EXPECT_TRUE(window->findChild<EqualizerPanel*>()->isInWindow());

    Theme::setCurrent(Theme::BuiltIn::black());
    EXPECT_EQ(window->palette().color(QPalette::Window), atOpening);
    // The current theme is shared beyond this test, so black must not be left set for the tests
    // that follow.
    Theme::setCurrent(Theme::BuiltIn::lightGray());
}

TEST_F(EqualizerWindowTest, MovingTheControlsChangesThePlayerTheStoredSettingsAndTheTap)
{
    EqualizerPanel panel(player, true);
    panel.show();
    // Taken before any control moves; the later check asks only that the version has grown, not by
    // how much.
    const auto versionBefore = player->engine().tap().snapshots().version();

    struct Move {
        int band;
        int position;
        float gain;
    };
    // Positions are tenths of a decibel: 35 gives 3.5, -120 gives -12.0 and 1 gives 0.1.
    for (const Move& move : {Move{0, 35, 3.5f}, Move{5, -120, -12.0f}, Move{7, 1, 0.1f}}) {
        // Setting a new value makes the slider emit its change signal, so the panel reacts as it
        // would to a drag.
        panel.bandSlider(move.band)->setValue(move.position);
        EXPECT_FLOAT_EQ(player->gain(move.band), move.gain) << move.band;
        // The stored preset is read straight after each move, with no settling, so the panel has
        // to save at once.
        const auto stored = Defaults::arrayFor(PlaybackDefaults::equalizerCustomPreset());
        ASSERT_TRUE(stored.has_value());
        EXPECT_FLOAT_EQ(stored->at(move.band).toFloat(), move.gain);
    }
    EXPECT_GT(player->engine().tap().snapshots().version(), versionBefore);

    panel.preampSlider()->setValue(-7); // halves of a decibel
    EXPECT_FLOAT_EQ(player->preamp(), -3.5f);
    // A setting that was never stored would read as 0 and fail against -3.5.
    EXPECT_DOUBLE_EQ(Defaults::doubleFor(PlaybackDefaults::equalizerPreampDb()).value_or(0), -3.5);
    EXPECT_EQ(panel.preampValueLabel()->text(), QStringLiteral("-3.5 dB"));

    panel.enabledSwitch()->setChecked(false);
    EXPECT_FALSE(player->isEqualizerEnabled());
    EXPECT_FALSE(player->engine().tap().isEqualizerEnabled());
    EXPECT_FALSE(panel.bandSlider(0)->isEnabled());
    EXPECT_FALSE(panel.preampSlider()->isEnabled());
    // The switch itself must stay enabled, or the equaliser could not be turned on again from the
    // panel.
    EXPECT_TRUE(panel.enabledSwitch()->isEnabled());
}

TEST_F(EqualizerWindowTest, TheOnSwitchShowsItsLabelInsideTheWindow)
{
    EqualizerPanel panel(player, true);
    // Takes the window's fixed size, so the layout is checked in the room the switch really has.
    panel.resize(380, 348);
    panel.show();
    QAbstractButton* onSwitch = panel.enabledSwitch();
    // Compares with the localized string, so the check does not depend on the language of the run.
    EXPECT_EQ(onSwitch->text(), VeskKitCore::localizedString(QStringLiteral("On"), QStringLiteral("Localizable")));
    EXPECT_FALSE(onSwitch->text().isEmpty());
    EXPECT_FALSE(onSwitch->accessibleName().isEmpty());
    // The label is drawn whole, within the panel.
    EXPECT_GE(onSwitch->width(), onSwitch->sizeHint().width());
    EXPECT_TRUE(panel.rect().contains(onSwitch->geometry()));
}

TEST_F(EqualizerWindowTest, TheWindowShowsASettingChangedElsewhere)
{
    EqualizerPanel panel(player, true);
    panel.show();
    // The gain comes first and the band second: this sets band 2 to -4.2 dB.
    player->setGain(-4.2f, 2, false);
    player->setPreamp(2.5f);
    player->setEqualizerEnabled(false);
    settle();
    // In slider steps, -4.2 dB is -42 tenths and the preamp's 2.5 dB is 5 halves.
    EXPECT_EQ(panel.bandSlider(2)->value(), -42);
    EXPECT_EQ(panel.preampSlider()->value(), 5);
    EXPECT_EQ(panel.preampValueLabel()->text(), QStringLiteral("+2.5 dB"));
    EXPECT_FALSE(panel.enabledSwitch()->isChecked());
    EXPECT_FALSE(panel.bandSlider(2)->isEnabled());
    // Showing what changed is no change of its own.
    EXPECT_FLOAT_EQ(player->gain(2), -4.2f);
}

TEST_F(EqualizerWindowTest, ValuesOutsideTheSlidersAreShownAtTheirEnds)
{
    struct Case {
        float decibels;
        int band;
        int preamp;
    };
    // The bands end at 120 and -120, or 12 dB either way. The preamp ends at 12 and -24 halves, so
    // it reaches +6 dB but goes down to -12 dB. At 0.04 dB the positions would be 0.4 and 0.08,
    // and both come to 0.
    for (const Case& c : {Case{20.0f, 120, 12}, Case{-20.0f, -120, -24}, Case{0.04f, 0, 0}}) {
        EXPECT_EQ(EqualizerPanel::bandPosition(c.decibels), c.band) << c.decibels;
        EXPECT_EQ(EqualizerPanel::preampPosition(c.decibels), c.preamp) << c.decibels;
    }
    // Zero is written with a plus sign, like the positive values.
    EXPECT_EQ(EqualizerPanel::valueText(0.0), QStringLiteral("+0.0 dB"));
}

} // namespace
