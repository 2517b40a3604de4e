// The output menu lists the default first, then every device, with the chosen one checked.
#include "Tolva/Player/Bar/OutputDeviceMenu.h"

#include <gtest/gtest.h>

using namespace Tolva;

// The default first (named with the device it stands for when known), then every device; the chosen
// one checked, or the default while the chosen one is away.
TEST(OutputDeviceMenuTest, TheDefaultComesFirstAndTheChosenDeviceIsChecked)
{
    const QString systemDefault = OutputDeviceMenu::entries({}, QString()).front().text;
    EXPECT_FALSE(systemDefault.isEmpty());
    const std::vector<Platform::AudioDevice> devices{
        {QString(), QStringLiteral("Speakers")},
        {QStringLiteral("alsa_output.usb"), QStringLiteral("USB DAC")},
        {QStringLiteral("hdmi"), QString()},
    };
    struct Case {
        QString chosen;
        int checked;
    };
    const Case cases[] = {{QString(), 0}, {QStringLiteral("alsa_output.usb"), 1}, {QStringLiteral("hdmi"), 2}, {QStringLiteral("gone"), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        const std::vector<OutputDeviceMenu::Entry> entries = OutputDeviceMenu::entries(devices, c.chosen);
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_EQ(entries[0].id, QString());
        EXPECT_EQ(entries[0].text, systemDefault + QStringLiteral(" (Speakers)"));
        EXPECT_EQ(entries[1].text, QStringLiteral("USB DAC"));
        EXPECT_EQ(entries[2].text, QStringLiteral("hdmi")); // no name: its identifier
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(entries[static_cast<std::size_t>(i)].checked, i == c.checked) << i;
        }
    }
    // Without a name for the default it is the plain text; without a list, only the default.
    const auto bare = OutputDeviceMenu::entries({{QString(), QString()}}, QStringLiteral("usb"));
    ASSERT_EQ(bare.size(), 1u);
    EXPECT_EQ(bare[0].text, systemDefault);
    EXPECT_TRUE(bare[0].checked);
}
