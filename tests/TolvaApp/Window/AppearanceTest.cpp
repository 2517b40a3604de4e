// The theme follows the settings and the desktop's scheme, and the tint is fitted to the style.
#include "Tolva/Window/Appearance.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaUI/Design/DesignConstants.h"

#include "Support/TemporaryHome.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Graphics/ColorHelpers.h"

#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;
using Style = Theme::Style;

// One row of the theme table: the settings, the desktop's style and the contrast flag go in, and
// theme is the identifier that must come out. The name ends up in the test's own name, so it must
// be unique and hold just letters, digits and underscores.
struct ThemeCase {
    const char* name;
    Appearance::Settings settings;
    Style desktop;
    bool increaseContrast;
    const char* theme;
};

class AppearanceThemeTest : public ::testing::TestWithParam<ThemeCase> {};

TEST_P(AppearanceThemeTest, TheSettingsAndTheDesktopChooseOneOfTheFourThemes)
{
    const ThemeCase& c = GetParam();
    // The choice takes two steps: styleFor settles dark or light, then themeFor picks within that
    // style. In follows_light the dark mode switch is on, yet the light desktop wins because the
    // settings follow it.
    const Theme chosen = Appearance::themeFor(Appearance::styleFor(c.settings, c.desktop), c.settings, c.increaseContrast);
    EXPECT_EQ(chosen.identifier, QString::fromLatin1(c.theme));
}

// The arguments are positional and of like types, so a swap would still compile; the dark
// preference comes before the light one.
Appearance::Settings settings(bool follows, bool dark, qint64 preferredDark, qint64 preferredLight)
{
    Appearance::Settings made;
    made.followsSystem = follows;
    made.darkMode = dark;
    made.preferredDarkTheme = preferredDark;
    made.preferredLightTheme = preferredLight;
    return made;
}

// Dark preference 1 gives "dark" and 0 gives "black"; light preference 0 gives "light" and 3 gives
// "white". Raised contrast turns the dark preference 1 into "black".
INSTANTIATE_TEST_SUITE_P(
    Choices, AppearanceThemeTest,
    ::testing::Values(ThemeCase{"follows_dark_gray", settings(true, false, 1, 0), Style::dark, false, "dark"},
                      ThemeCase{"follows_dark_contrast", settings(true, false, 1, 0), Style::dark, true, "black"},
                      ThemeCase{"follows_light", settings(true, true, 0, 0), Style::light, false, "light"},
                      ThemeCase{"own_light_gray", settings(false, false, 1, 0), Style::dark, false, "light"},
                      ThemeCase{"own_white", settings(false, false, 1, 3), Style::dark, false, "white"},
                      ThemeCase{"own_black", settings(false, true, 0, 1), Style::light, false, "black"}),
    [](const ::testing::TestParamInfo<ThemeCase>& info) { return std::string(info.param.name); });

TEST(AppearanceTintTest, TheStoredTintIsAdjustedToTheStyleByItsPreference)
{
    const QColor stored(40, 120, 200);
    struct Case {
        std::optional<QColor> tint;
        qint64 preference;
        Style style;
        QColor expected;
    };
    // With no stored tint the default comes back unadjusted, even for preference 4 in the dark
    // style, which would otherwise shift a stored colour by -0.038.
    for (const Case& c : {Case{std::nullopt, 4, Style::dark, Constants::defaultTintColor()},
                          Case{stored, 0, Style::light, VeskKitCore::darkened(stored, 0.04)}, Case{stored, 1, Style::dark, stored},
                          Case{stored, 4, Style::dark, VeskKitCore::darkened(stored, -0.038)}, Case{stored, 4, Style::light, stored},
                          Case{stored, 2, Style::light, stored}}) {
        Appearance::Settings given;
        given.storedTint = c.tint;
        given.tintPreference = c.preference;
        EXPECT_EQ(Appearance::tintFor(given, c.style), c.expected) << c.preference;
    }
}

TEST(AppearanceTest, ThePortalsSchemeDecidesUnlessItHasNoPreferenceAndASettingChangeAppliesAtOnce)
{
    EXPECT_EQ(SystemColorScheme::styleForPortalValue(1), Style::dark);
    EXPECT_EQ(SystemColorScheme::styleForPortalValue(2), Style::light);
    EXPECT_EQ(SystemColorScheme::styleForPortalValue(0), std::nullopt);
    EXPECT_EQ(SystemColorScheme::styleForPortalValue(7), std::nullopt);

    TestSupport::TemporaryHome home;
    // The current theme is shared by the whole process, so it is kept here and put back at the
    // end, after the scheme object is gone.
    const Theme before = Theme::current();
    {
        SystemColorScheme scheme;
        VeskKitCore::Defaults::setBool(true, DefaultsKey::followsSystemTheme());
        VeskKitCore::Defaults::setInteger(1, DefaultsKey::preferredDarkTheme());
        scheme.setPortalValue(1);
        EXPECT_EQ(Theme::current().identifier, Theme::BuiltIn::darkGray().identifier);
        // The portal value is still 1, so the light theme below shows that the desktop's scheme no
        // longer counts once following is off.
        VeskKitCore::Defaults::setBool(false, DefaultsKey::followsSystemTheme());
        VeskKitCore::Defaults::setBool(false, DefaultsKey::darkMode());
        QCoreApplication::processEvents();
        EXPECT_EQ(Theme::current().identifier, Theme::BuiltIn::lightGray().identifier);
        // Written on another thread, the change is applied on this one (the theme's), on its turn.
        std::thread([] { VeskKitCore::Defaults::setBool(true, DefaultsKey::darkMode()); }).join();
        // The join has ended the write by now, so the unchanged theme is no race: the change waits
        // until this thread processes its events.
        EXPECT_EQ(Theme::current().identifier, Theme::BuiltIn::lightGray().identifier) << "not on the writer's thread";
        QCoreApplication::processEvents();
        EXPECT_EQ(Theme::current().identifier, Theme::BuiltIn::darkGray().identifier);
    }
    Theme::setCurrent(before);
}

} // namespace
