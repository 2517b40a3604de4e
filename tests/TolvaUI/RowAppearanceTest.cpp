// Row colours, selection runs and labels follow each row's state and the preferred colours.
#include "TolvaUI/Cells/RowAppearance.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <gtest/gtest.h>

using namespace Tolva;
using Style = CellActionButton::VisualStyle;

namespace {

// Checks the functions that turn the state of a row or tile into colours, scale, rounded corners
// and a spoken label; no widget is drawn. The theme is passed in, but the tint is a global of
// Theme, so SetUp fixes it along with the language that the labels depend on. The last argument of
// rowColors() and tileColors() tells the desktop from touch, where a press alone emphasises and an
// emphasised item shrinks to 0.97.
class RowAppearanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VeskKitCore::LocalizedStrings::setLanguageForTesting(QStringLiteral("en_US"));
        Theme::setTintColor(QColor(91, 84, 232));
    }
    void TearDown() override { VeskKitCore::LocalizedStrings::setLanguageForTesting(std::nullopt); }
    Theme theme = Theme::BuiltIn::lightGray();
};

TEST_F(RowAppearanceTest, ColoursByState)
{
    struct Case {
        const char* name;
        RowState state;
        bool desktop;
        bool emphasised;
        QColor container;
        Style button;
        double scale;
    };
    RowState selected;
    // focusColumnActive keeps its default here, and that default has to mean active for this row
    // to come out emphasised.
    selected.selected = true;
    RowState inactive = selected;
    inactive.focusColumnActive = false;
    RowState inactivePressed = inactive;
    inactivePressed.highlighted = true;
    // While pressed, the row drops the grey fill of an inactive selection. This flag makes the
    // alternate background the colour that shows instead.
    inactivePressed.hasAlternateBackground = true;
    RowState pressed;
    pressed.highlighted = true;
    RowState alternate;
    alternate.hasAlternateBackground = true;
    // A row is emphasised when it is selected in the active column, or pressed on touch. Emphasis
    // brings the tinted container and the white button together; the 0.97 scale needs touch as
    // well. A selection in an inactive column gets only the grey fill.
    const std::vector<Case> cases{
        {"normal", RowState{}, true, false, Qt::transparent, Style::minimal, 1.0},
        {"selected", selected, true, true, Theme::tintColor(), Style::prominentWhite, 1.0},
        {"selected on touch", selected, false, true, Theme::tintColor(), Style::prominentWhite, 0.97},
        {"selected, inactive column", inactive, true, false, Theme::secondarySystemFill(), Style::minimal, 1.0},
        {"selected and pressed, inactive column", inactivePressed, true, false, theme.colors.alternateCellBackground,
         Style::minimal, 1.0},
        {"pressed on the desktop", pressed, true, false, Qt::transparent, Style::minimal, 1.0},
        {"pressed on touch", pressed, false, true, Theme::tintColor(), Style::prominentWhite, 0.97},
        {"alternate", alternate, true, false, theme.colors.alternateCellBackground, Style::minimal, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RowColors colors = rowColors(c.state, theme, c.desktop);
        EXPECT_EQ(colors.emphasised, c.emphasised);
        EXPECT_EQ(colors.container, c.container);
        EXPECT_EQ(colors.buttonStyle, c.button);
        EXPECT_DOUBLE_EQ(colors.scale, c.scale);
        // The text colours follow from emphasis alone, as no case in the table sets a preferred
        // colour; that is why they have no columns of their own.
        EXPECT_EQ(colors.title, c.emphasised ? QColor(Qt::white) : theme.colors.text.primary);
        EXPECT_EQ(colors.subtitle, c.emphasised ? Theme::Color::grey(1, 0.5) : theme.colors.text.tertiary);
        EXPECT_EQ(colors.badgeTint, colors.subtitle);
        EXPECT_EQ(colors.background, theme.colors.contentBackground);
    }
}

TEST_F(RowAppearanceTest, PreferredColoursReplaceTheThemes)
{
    RowState state;
    // Needed for the yellow to show: the preferred alternate colour replaces the theme's only on a
    // row that has an alternate background.
    state.hasAlternateBackground = true;
    state.preferredAlternateBackgroundColor = Qt::yellow;
    state.preferredBaseBackgroundColor = Qt::cyan;
    state.preferredTitleColor = Qt::red;
    const RowColors colors = rowColors(state, theme, true);
    EXPECT_EQ(colors.container, QColor(Qt::yellow));
    EXPECT_EQ(colors.background, QColor(Qt::cyan));
    EXPECT_EQ(colors.title, QColor(Qt::red));
    // Emphasis outranks the preferred title colour, so the red gives way to white on the tinted
    // container.
    state.selected = true;
    EXPECT_EQ(rowColors(state, theme, true).title, QColor(Qt::white));
}

TEST_F(RowAppearanceTest, SelectionRunsAndTheirCorners)
{
    // The arguments are whether this row, the one above and the one below are selected. A row that
    // isn't selected joins no run, whatever its neighbours are.
    EXPECT_EQ(selectionRunPosition(false, true, true), SelectionRunPosition::isolated);
    EXPECT_EQ(selectionRunPosition(true, false, false), SelectionRunPosition::isolated);
    EXPECT_EQ(selectionRunPosition(true, false, true), SelectionRunPosition::top);
    EXPECT_EQ(selectionRunPosition(true, true, true), SelectionRunPosition::middle);
    EXPECT_EQ(selectionRunPosition(true, true, false), SelectionRunPosition::bottom);
    // One bit for each corner: 1 and 2 are the top pair, 4 and 8 the bottom pair. A run rounds
    // only its outer ends, so top is 3, bottom is 12, middle is 0 and a lone row has 3 + 12 = 15.
    EXPECT_EQ(roundedCornerMask(SelectionRunPosition::isolated), 15);
    EXPECT_EQ(roundedCornerMask(SelectionRunPosition::top), 3);
    EXPECT_EQ(roundedCornerMask(SelectionRunPosition::middle), 0);
    EXPECT_EQ(roundedCornerMask(SelectionRunPosition::bottom), 12);
}

TEST_F(RowAppearanceTest, TileColours)
{
    const TileColors plain = tileColors(false, false, true, true, theme, true);
    EXPECT_FALSE(plain.emphasised) << "a press alone never emphasises a tile on the desktop";
    // Only alpha is checked, as the other channels of a fully transparent colour don't matter.
    EXPECT_EQ(plain.selection.alpha(), 0);
    const TileColors active = tileColors(true, false, false, true, theme, true);
    EXPECT_EQ(active.selection, Theme::tintColor());
    EXPECT_EQ(active.title, QColor(Qt::white));
    EXPECT_DOUBLE_EQ(active.scale, 1.0);
    const TileColors inactive = tileColors(true, false, false, false, theme, true);
    EXPECT_EQ(inactive.selection, Theme::secondarySystemFill());
    EXPECT_EQ(inactive.title, theme.colors.text.primary);
    // The same press as in the first case, but on touch, where it does shrink the tile.
    EXPECT_DOUBLE_EQ(tileColors(false, false, true, true, theme, false).scale, 0.97);
}

TEST_F(RowAppearanceTest, AccessibilityLabels)
{
    // The parts come in a fixed order: title, subtitle, liked, excluded. Empty or absent ones are
    // left out along with their comma, so the last case starts directly with the shuffle text.
    EXPECT_EQ(accessibilityLabel(QStringLiteral("Song"), QStringLiteral("Artist"), true, true),
              QStringLiteral("Song, Artist, Liked, Excluded from shuffle"));
    EXPECT_EQ(accessibilityLabel(QStringLiteral("Song"), QString(), false, false), QStringLiteral("Song"));
    EXPECT_EQ(accessibilityLabel(QString(), std::nullopt, false, false), QString());
    EXPECT_EQ(accessibilityLabel(QString(), std::nullopt, false, true), QStringLiteral("Excluded from shuffle"));
}

} // namespace
