// Equaliser presets: applied and stored by key, a dragged band shows Custom, a drag writes settings rarely.
#include "PlayerScreensFixture.h"

#include "Tolva/Player/Equalizer/EqualizerPanel.h"
#include "Tolva/Player/Equalizer/EqualizerPresets.h"

#include "TolvaCore/Playback/PlaybackDefaults.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Defaults/DefaultsEvents.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSlider>

using namespace Tolva;
using VeskKitCore::Defaults;

namespace {

// Opens EqualizerPanel on the fixture's player and checks that the menu, the band sliders, the
// player's gains and the stored defaults agree. SetUp() turns the equalizer on, then counts the
// change signals for the custom preset's key, which shows how often a drag reaches the settings.
// Time passes on the fixture's clock, so delayed stores happen when a test advances it.
class EqualizerPresetPanelTest : public PlayerScreensTesting::PlayerScreensFixture {
protected:
    void SetUp() override
    {
        PlayerScreensFixture::SetUp();
        player->setEqualizerEnabled(true);
        QObject::connect(&VeskKitCore::DefaultsEvents::shared(), &VeskKitCore::DefaultsEvents::changed, &writes,
                         [this](const Defaults::Key& key) {
                             if (key == PlaybackDefaults::equalizerCustomPreset())
                                 ++customWrites;
                         });
    }
    int customWrites = 0;
    // DefaultsEvents is shared and outlives a test, while the lambda captures this. Destroying the
    // context object ends the connection, and as the last member it goes before the counter.
    QObject writes; // the context of the count of writes
};

} // namespace

TEST_F(EqualizerPresetPanelTest, AChosenPresetIsAppliedAndStoredByItsKey)
{
    EqualizerPanel panel(player, true);
    panel.show();
    QComboBox* menu = panel.presetMenu();
    ASSERT_EQ(menu->count(), 9);
    EXPECT_EQ(menu->itemText(0), QStringLiteral("Custom"));
    EXPECT_EQ(menu->currentText(), QStringLiteral("Flat"));
    const int rock = menu->findText(QStringLiteral("Rock"));
    menu->setCurrentIndex(rock);
    // Qt emits activated for a user's choice and not for setCurrentIndex(), so the test emits it
    // itself.
    emit menu->activated(rock);
    EXPECT_EQ(Defaults::stringFor(EqualizerPresets::selectedPresetKey()), QStringLiteral("EQ.Rock"));
    EXPECT_FLOAT_EQ(player->gain(0), 3.0f);
    EXPECT_FLOAT_EQ(player->gain(7), 3.0f);
    // Sliders count in tenths of the gain: 30 stands for 3.0.
    EXPECT_EQ(panel.bandSlider(0)->value(), 30);
    EXPECT_EQ(customWrites, 0); // a preset is not the user's own gains

    // A selection stored under its shown name by an older build is still found.
    Defaults::setString(QStringLiteral("Vocal"), EqualizerPresets::selectedPresetKey());
    EqualizerPanel again(player, true);
    EXPECT_EQ(again.presetMenu()->currentText(), QStringLiteral("Vocal"));
}

TEST_F(EqualizerPresetPanelTest, ATwoSecondDragWritesTheSettingsAFewTimesAtMost)
{
    EqualizerPanel panel(player, true);
    panel.show();
    QSlider* band = panel.bandSlider(3);
    band->setSliderDown(true);
    for (int step = 0; step < 120; ++step) {
        // Odd steps go up and even ones down, as in 1, -1, 3, -2, so that the value keeps changing
        // and each step could cause a write.
        band->setValue(step % 2 ? step : -step / 2);
        time.advanceSeconds(1.0 / 60.0);
    }
    EXPECT_LE(customWrites, 8);
    band->setSliderDown(false);
    // The count includes the write for the release, and the clock does not move after it. The
    // stored gain must already be the final one.
    EXPECT_LE(customWrites, 8);
    const auto stored = Defaults::arrayFor(PlaybackDefaults::equalizerCustomPreset());
    ASSERT_TRUE(stored.has_value());
    EXPECT_FLOAT_EQ(stored->at(3).toFloat(), player->gain(3));
    // Compares with the slider's own value, because Qt limits what setValue() is given to the
    // slider's range.
    EXPECT_FLOAT_EQ(player->gain(3), float(band->value()) / 10.0f);
}

TEST_F(EqualizerPresetPanelTest, AFirstOpeningShowsTheEqualizerOnAndTheSoundFollows)
{
    // SetUp() has turned the equalizer on, so the value is removed to imitate a first opening. A
    // missing value means on; a stored off, further down, is respected by the next panel.
    Defaults::setString(std::nullopt, PlaybackDefaults::isEqualizerEnabled());
    ASSERT_FALSE(Defaults::hasValue(PlaybackDefaults::isEqualizerEnabled()));
    EqualizerPanel panel(player, true);
    panel.show();
    EXPECT_TRUE(panel.enabledSwitch()->isChecked());
    EXPECT_TRUE(panel.bandSlider(0)->isEnabled());
    EXPECT_TRUE(player->isEqualizerEnabled());

    // Once the user turns it off, it stays off.
    panel.enabledSwitch()->setChecked(false);
    EqualizerPanel again(player, true);
    again.show();
    EXPECT_FALSE(again.enabledSwitch()->isChecked());
    EXPECT_FALSE(player->isEqualizerEnabled());
}

TEST_F(EqualizerPresetPanelTest, ADraggedBandShowsCustomWithoutChangingTheChosenPreset)
{
    EqualizerPanel panel(player, true);
    panel.show();
    ASSERT_EQ(panel.presetMenu()->currentText(), QStringLiteral("Flat"));
    QSlider* band = panel.bandSlider(2);
    band->setSliderDown(true);
    band->setValue(45);
    EXPECT_EQ(panel.presetMenu()->currentText(), QStringLiteral("Custom"));
    band->setSliderDown(false);
    // Gives a delayed store, and the reload that follows it, time to happen before the menu is
    // read again.
    time.advanceSeconds(2.0);
    time.runPending();
    EXPECT_EQ(panel.presetMenu()->currentText(), QStringLiteral("Custom")) << "a reload after the store keeps Custom";
    // The key may be unset because nothing was chosen from the menu, so a missing value counts as
    // Flat.
    EXPECT_EQ(Defaults::stringFor(EqualizerPresets::selectedPresetKey()).value_or(QStringLiteral("EQ.Flat")), QStringLiteral("EQ.Flat"));
    EXPECT_FLOAT_EQ(player->gain(2), 4.5f);

    // Choosing a preset again leaves Custom.
    const int rock = panel.presetMenu()->findText(QStringLiteral("Rock"));
    panel.presetMenu()->setCurrentIndex(rock);
    emit panel.presetMenu()->activated(rock);
    EXPECT_EQ(panel.presetMenu()->currentText(), QStringLiteral("Rock"));
}
