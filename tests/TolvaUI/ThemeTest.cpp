// Themes carry their palettes, derive colours from style and contrast, and tell parents before children.
#include "TolvaUI/Theme/DeviceTraits.h"
#include "TolvaUI/Theme/Theme.h"

#include "Support/VirtualTime.h"

#include "VeskKitCore/Notifications/ChangeSignal.h"

#include <gtest/gtest.h>

using namespace Tolva;

namespace {

// Shortens the palette table below: white runs from 0 for black to 1 for white, followed by the
// alpha.
QColor grey(double white, double alpha)
{
    return Theme::Color::grey(white, alpha);
}

// The current theme and the tint are static and shared by the whole program, so each test starts
// from light gray with a blue tint and restores the theme afterwards. Changes are announced
// through pending work, which the tests run by hand before reading the count.
class ThemeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Theme::setCurrent(Theme::BuiltIn::lightGray());
        Theme::setTintColor(QColor(0, 0, 255));
        // Delivers the announcements caused by the two setters above before anyone listens.
        // Connected earlier, the counter would start above zero and the exact counts in the tests
        // would be wrong.
        time.runPending();
        observation = VeskKitCore::ScopedConnection(
            QObject::connect(&Theme::dataChanges(), &VeskKitCore::ChangeSignal::changed, [this] { ++posted; }));
    }
    void TearDown() override
    {
        // Disconnects first, so that restoring the theme is not counted.
        observation.reset();
        Theme::setCurrent(Theme::BuiltIn::lightGray());
        time.runPending();
        // Drops any override a test has set, since later tests would otherwise build their themes
        // from it.
        DeviceTraits::resetForTesting();
    }

    TestSupport::VirtualTime time;
    VeskKitCore::ScopedConnection observation;
    int posted = 0;
};

// One row of expected values. The colours are those the theme carries as built, before any setter
// has touched it.
struct PaletteCase {
    const char* name;
    Theme theme;
    const char* identifier;
    bool dark;
    bool highContrast;
    QColor separator;
    QColor contentBackground;
    QColor alternate;
    QColor primaryText;
    QColor secondaryText;
    QColor tertiaryText;
};

TEST_F(ThemeTest, BuiltInThemesCarryTheirPalettes)
{
    // Must come before the table: the black theme picks its content background from the device
    // traits when it is built, and the rows call the builders.
    DeviceTraits::overrideForTesting(DeviceTraits{false, false, false});
    const std::vector<PaletteCase> cases{
        {"light gray", Theme::BuiltIn::lightGray(), "light", false, false, grey(0, 0.09), QColor(249, 249, 251), Qt::white,
         grey(0, 0.84), grey(0, 0.52), grey(0, 0.4)},
        {"black", Theme::BuiltIn::black(), "black", true, true, grey(1, 0.1), Qt::black, grey(1, 0.07), grey(1, 1.0),
         grey(1, 0.75), grey(1, 0.5)},
        {"white", Theme::BuiltIn::white(), "white", false, true, grey(0, 0.12), Qt::white, QColor(249, 249, 251),
         grey(0, 1.0), grey(0, 0.6), grey(0, 0.55)},
        {"dark gray", Theme::BuiltIn::darkGray(), "dark", true, false, grey(1, 0.08), QColor(28, 28, 30), grey(0, 0.333),
         grey(1, 0.84), grey(1, 0.64), grey(1, 0.5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.theme.identifier, QString::fromLatin1(c.identifier));
        EXPECT_EQ(c.theme.isDark(), c.dark);
        EXPECT_EQ(c.theme.isHighContrast(), c.highContrast);
        EXPECT_EQ(c.theme.colors.increaseContrast, c.highContrast);
        // The primary colour is on the background's side and the contrast colour opposite it:
        // black and white in a dark theme, white and black in a light one.
        EXPECT_EQ(c.theme.colors.primary, c.dark ? QColor(Qt::black) : QColor(Qt::white));
        EXPECT_EQ(c.theme.colors.contrast, c.dark ? QColor(Qt::white) : QColor(Qt::black));
        EXPECT_EQ(c.theme.colors.separator, c.separator);
        EXPECT_EQ(c.theme.colors.contentBackground, c.contentBackground);
        EXPECT_EQ(c.theme.colors.alternateCellBackground, c.alternate);
        EXPECT_EQ(c.theme.colors.text.primary, c.primaryText);
        EXPECT_EQ(c.theme.colors.text.secondary, c.secondaryText);
        EXPECT_EQ(c.theme.colors.text.tertiary, c.tertiaryText);
        EXPECT_EQ(c.theme.colors.destructive, QColor(255, 0, 0));
        EXPECT_FALSE(c.theme.localizedTitle.startsWith(QStringLiteral("**")));
    }
}

TEST_F(ThemeTest, BlackThemeTakesTheDesktopBackgroundOnTheDesktop)
{
    // Only the first flag differs between the two overrides. black() is called again after each
    // one, because a theme built earlier would keep the background it was given.
    DeviceTraits::overrideForTesting(DeviceTraits{true, false, false});
    EXPECT_NE(Theme::BuiltIn::black().colors.contentBackground, QColor(Qt::black));
    DeviceTraits::overrideForTesting(DeviceTraits{false, false, false});
    EXPECT_EQ(Theme::BuiltIn::black().colors.contentBackground, QColor(Qt::black));
}

TEST_F(ThemeTest, EqualityIgnoresTitleContrastFlagsAlternateAndDestructive)
{
    // Four changes at once, and the theme still equals the untouched one. setCurrent relies on
    // this equality to decide whether to announce, so what is ignored here also stays silent
    // there.
    Theme theme = Theme::BuiltIn::lightGray();
    theme.localizedTitle = QStringLiteral("Something else");
    theme.setHighContrast(true);
    theme.colors.alternateCellBackground = Qt::green;
    theme.colors.destructive = Qt::blue;
    EXPECT_EQ(theme, Theme::BuiltIn::lightGray());

    // In contrast to the fields above, a single text colour or the identifier alone is enough to
    // make two themes differ.
    Theme other = Theme::BuiltIn::lightGray();
    other.colors.text.tertiary = Qt::red;
    EXPECT_NE(other, Theme::BuiltIn::lightGray());
    Theme renamed = Theme::BuiltIn::lightGray();
    renamed.identifier = QStringLiteral("custom");
    EXPECT_NE(renamed, Theme::BuiltIn::lightGray());
}

TEST_F(ThemeTest, StyleSetsPrimaryAndContrastOnly)
{
    Theme theme = Theme::BuiltIn::lightGray();
    // Switching the style is not the same as taking the dark theme: the content background and the
    // texts keep their light gray values, and only the primary and contrast colours swap.
    theme.setStyle(Theme::Style::dark);
    EXPECT_EQ(theme.colors.primary, QColor(Qt::black));
    EXPECT_EQ(theme.colors.contrast, QColor(Qt::white));
    EXPECT_EQ(theme.colors.style, Theme::Style::dark);
    EXPECT_EQ(theme.colors.contentBackground, QColor(249, 249, 251));
    EXPECT_EQ(theme.colors.text, Theme::BuiltIn::lightGray().colors.text);
}

TEST_F(ThemeTest, DerivedColoursFollowStyleAndContrast)
{
    // Set before the colours are read, because the selection tint takes its red, green and blue
    // from the global tint and adds only its own alpha.
    Theme::setTintColor(QColor(10, 20, 30));
    Theme light = Theme::BuiltIn::lightGray();
    Theme dark = Theme::BuiltIn::darkGray();
    Theme black = Theme::BuiltIn::black();
    // The selection alpha rises in three steps: 0.1 for light, 0.15 for dark and 0.2 for dark with
    // high contrast. The tolerance covers the rounding of alpha as QColor stores it.
    EXPECT_NEAR(light.colors.selectionTint().alphaF(), 0.1f, 1e-3);
    EXPECT_NEAR(dark.colors.selectionTint().alphaF(), 0.15f, 1e-3);
    EXPECT_NEAR(black.colors.selectionTint().alphaF(), 0.2f, 1e-3);
    // rgb() leaves the alpha out, so this compares only the colour itself.
    EXPECT_EQ(light.colors.selectionTint().rgb(), QColor(10, 20, 30).rgb());
    EXPECT_NEAR(light.colors.softBackground().alphaF(), 0.5f, 1e-3);
    EXPECT_NEAR(dark.colors.softBackground().alphaF(), 0.1f, 1e-3);
    EXPECT_NEAR(black.colors.softBackground().alphaF(), 0.2f, 1e-3);
    EXPECT_NEAR(light.colors.denseBackground().alphaF(), 0.92f, 1e-3);
    EXPECT_NEAR(dark.colors.denseBackground().alphaF(), 0.1f, 1e-3);
    EXPECT_NEAR(light.colors.translucentBackground().alphaF(), 0.92f, 1e-3);
    EXPECT_NEAR(light.colors.fadedText().alphaF(), 0.05f, 1e-3);
    EXPECT_NEAR(dark.colors.fadedText().alphaF(), 0.1f, 1e-3);
    // High contrast on a dark palette changes the alphas.
    dark.setHighContrast(true);
    // Dark gray moves from 0.15 to 0.2 here and its soft background from 0.1 to 0.2, the same
    // alphas as the black theme above. The values are computed on each call, so the flag takes
    // effect at once.
    EXPECT_NEAR(dark.colors.selectionTint().alphaF(), 0.2f, 1e-3);
    EXPECT_NEAR(dark.colors.softBackground().alphaF(), 0.2f, 1e-3);
}

TEST_F(ThemeTest, ChangingTheThemeAnnouncesOnceAndEqualThemesNothing)
{
    Theme::setCurrent(Theme::BuiltIn::lightGray());
    time.runPending();
    EXPECT_EQ(posted, 0);

    // The title is not part of equality, so this theme counts as unchanged and nothing is
    // announced, but it is still stored and the new title can be read.
    Theme retitled = Theme::BuiltIn::lightGray();
    retitled.localizedTitle = QStringLiteral("Other");
    Theme::setCurrent(retitled);
    time.runPending();
    EXPECT_EQ(posted, 0);
    EXPECT_EQ(Theme::current().localizedTitle, QStringLiteral("Other"));

    // A really different theme. The count stays at zero until the pending work runs, so listeners
    // are not called from inside setCurrent.
    Theme::setCurrent(Theme::BuiltIn::darkGray());
    EXPECT_EQ(posted, 0); // delivered on a later turn
    time.runPending();
    EXPECT_EQ(posted, 1);
}

TEST_F(ThemeTest, ThemeAndTintInOnePassGiveOneNotification)
{
    // Two changes before the pending work runs are merged into one announcement. The tint setter
    // does not compare with the old value, so a repeated tint announces again in the next pass.
    Theme::setCurrent(Theme::BuiltIn::black());
    Theme::setTintColor(Qt::red);
    time.runPending();
    EXPECT_EQ(posted, 1);
    // The same tint again still announces.
    Theme::setTintColor(Qt::red);
    time.runPending();
    EXPECT_EQ(posted, 2);
    EXPECT_EQ(Theme::tintColor(), QColor(Qt::red));
}

TEST_F(ThemeTest, StaticsFollowTheCurrentStyle)
{
    // These helpers read the current theme, so their results change with it. Under dark gray the
    // high contrast theme is black and the inverse is white; under light gray they are white and
    // dark gray.
    Theme::setCurrent(Theme::BuiltIn::darkGray());
    EXPECT_EQ(Theme::BuiltIn::highContrast().identifier, QStringLiteral("black"));
    EXPECT_EQ(Theme::BuiltIn::inverted().identifier, QStringLiteral("white"));
    EXPECT_EQ(Theme::resolvedForCurrentStyle().identifier, QStringLiteral("black"));
    Theme::setCurrent(Theme::BuiltIn::lightGray());
    EXPECT_EQ(Theme::BuiltIn::highContrast().identifier, QStringLiteral("white"));
    EXPECT_EQ(Theme::BuiltIn::inverted().identifier, QStringLiteral("dark"));
    // Asks a given theme and not the current one: dark gray answers black even while light gray is
    // current.
    EXPECT_EQ(Theme::BuiltIn::darkGray().highContrastVariant().identifier, QStringLiteral("black"));
    EXPECT_EQ(Theme::contrastingBuiltIn().identifier, QStringLiteral("dark"));
    // Compared without alpha, so only the black base colour is fixed here.
    EXPECT_EQ(Theme::platterColor().rgb(), QColor(Qt::black).rgb());
}

// Counts the direct callbacks, which do not pass through the change signal.
class Recolouring : public CustomThemable {
public:
    void themeDidChange() override { ++changes; }
    int changes = 0;
};

TEST_F(ThemeTest, CustomThemeSticksUntilCleared)
{
    Recolouring view;
    // With no theme of its own the view follows the current one.
    EXPECT_EQ(view.effectiveTheme(), Theme::current());
    view.setEffectiveTheme(Theme::BuiltIn::white());
    // The callback has already come without running pending work, unlike the global announcement.
    EXPECT_EQ(view.changes, 1);
    // The view's own white theme wins over a change of the current theme. Clearing it with nullopt
    // below uncovers dark gray, the theme set in the meantime.
    Theme::setCurrent(Theme::BuiltIn::darkGray());
    EXPECT_EQ(view.effectiveTheme().identifier, QStringLiteral("white"));
    view.setCustomTheme(std::nullopt);
    EXPECT_EQ(view.effectiveTheme().identifier, QStringLiteral("dark"));
}

} // namespace

#include "TolvaUI/Theme/ThemePropagation.h"

#include <QVBoxLayout>
#include <QWidget>

namespace {

// Writes its object name to a list shared by the whole tree, so the list shows the order of the
// calls. The pointer must be set before a theme change reaches the widget, since it is used
// unchecked.
class ThemedWidget : public QWidget, public Tolva::Themable {
public:
    using QWidget::QWidget;
    void themeDidChange() override { order->push_back(objectName()); }
    std::vector<QString>* order = nullptr;
};

TEST(ThemePropagationTest, ParentsHearBeforeTheirChildren)
{
    std::vector<QString> order;
    ThemedWidget root;
    root.setObjectName(QStringLiteral("root"));
    root.order = &order;
    // A widget that is not Themable sits between the root and the child. Propagation has to pass
    // through it, or the child and grandchild would be missing from the list.
    auto* plain = new QWidget(&root);
    auto* child = new ThemedWidget(plain);
    child->setObjectName(QStringLiteral("child"));
    child->order = &order;
    auto* grandchild = new ThemedWidget(child);
    grandchild->setObjectName(QStringLiteral("grandchild"));
    grandchild->order = &order;
    Tolva::propagateThemeChange(&root);
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("root"), QStringLiteral("child"), QStringLiteral("grandchild")}));
}

} // namespace
