#include "PlayerScreensFixture.h"

#include "Tolva/Equaliser/EqualizerPanel.h"
#include "Tolva/Player/EqualizerPresets.h"

#include "TolvaCore/Playback/PlaybackDefaults.h"

#include "VeskKitCore/Defaults/Defaults.h"

#include <QComboBox>
#include <QSlider>

using namespace Tolva;
using VeskKitCore::Defaults;

namespace {

class EqualizerPresetPanelTest : public PlayerScreensTesting::PlayerScreensFixture {
protected:
    void SetUp() override
    {
        PlayerScreensFixture::SetUp();
        player->setEqualizerEnabled(true);
        writes = VeskKitCore::NotificationCenter::defaultCenter().addObserver(
            Defaults::Notifications::defaultsChanged(), nullptr, [this](const VeskKitCore::Notification& notification) {
                if (Defaults::isChange(notification, PlaybackDefaults::equalizerCustomPreset()))
                    ++customWrites;
            });
    }
    int customWrites = 0;
    VeskKitCore::NotificationObservation writes;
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
    emit menu->activated(rock);
    EXPECT_EQ(Defaults::stringFor(EqualizerPresets::selectedPresetKey()), QStringLiteral("EQ.Rock"));
    EXPECT_FLOAT_EQ(player->gain(0), 3.0f);
    EXPECT_FLOAT_EQ(player->gain(7), 3.0f);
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
        band->setValue(step % 2 ? step : -step / 2);
        time.advanceSeconds(1.0 / 60.0);
    }
    EXPECT_LE(customWrites, 8);
    band->setSliderDown(false);
    EXPECT_LE(customWrites, 8);
    const auto stored = Defaults::arrayFor(PlaybackDefaults::equalizerCustomPreset());
    ASSERT_TRUE(stored.has_value());
    EXPECT_FLOAT_EQ(stored->at(3).toFloat(), player->gain(3));
    EXPECT_FLOAT_EQ(player->gain(3), float(band->value()) / 10.0f);
}
