/*
 * Turns the state of a row or tile into the values it is drawn with, and builds its spoken label.
 * These are free functions without state of their own, so the same input and theme give the same
 * result. A row's neighbours decide its place in a selected run, and that place decides which
 * corners are rounded. Colours start from whether the item is emphasised, and the texts, fill and
 * button style follow from that.
 */
#include "TolvaUI/Cells/RowAppearance.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QStringList>

namespace Tolva {

SelectionRunPosition selectionRunPosition(bool selected, bool previousSelected, bool nextSelected)
{
    if (!selected)
        return SelectionRunPosition::isolated;
    // With rows 3 to 5 selected, row 3 has only a selected next row and is the top, row 4 has both
    // and is the middle, row 5 has only a previous one and is the bottom.
    if (previousSelected && nextSelected)
        return SelectionRunPosition::middle;
    if (nextSelected)
        return SelectionRunPosition::top;
    if (previousSelected)
        return SelectionRunPosition::bottom;
    return SelectionRunPosition::isolated;
}

int roundedCornerMask(SelectionRunPosition position)
{
    switch (position) {
    case SelectionRunPosition::isolated: return 15;
    // The top of a run rounds both upper corners (1 + 2 = 3) and the bottom both lower ones (4 + 8
    // = 12); 15 is all four.
    case SelectionRunPosition::top: return 3;
    case SelectionRunPosition::middle: return 0;
    case SelectionRunPosition::bottom: return 12;
    }
    return 15;
}

RowColors rowColors(const RowState& state, const Theme& theme, bool desktop)
{
    RowColors colors;
    const bool marked = state.focused || state.selected;
    colors.emphasised = (marked || (!desktop && state.highlighted)) && state.focusColumnActive;
    // Excludes emphasised rows, since it needs an inactive column. A pressed row there gets no
    // neutral fill and falls through to the alternate or transparent container.
    colors.softSelected = marked && !state.focusColumnActive && !state.highlighted;
    if (colors.emphasised)
        colors.container = Theme::tintColor();
    else if (colors.softSelected)
        colors.container = Theme::secondarySystemFill();
    else if (state.hasAlternateBackground)
        colors.container = state.preferredAlternateBackgroundColor.value_or(theme.colors.alternateCellBackground);
    else
        colors.container = Qt::transparent;
    colors.background = state.preferredBaseBackgroundColor.value_or(theme.colors.contentBackground);
    // White text wins over a preferred title colour, which applies only while the row is not
    // emphasised.
    colors.title = colors.emphasised ? QColor(Qt::white) : state.preferredTitleColor.value_or(theme.colors.text.primary);
    colors.subtitle = colors.emphasised ? Theme::Color::grey(1.0, 0.5)
                                        : state.preferredSubtitleColor.value_or(theme.colors.text.tertiary);
    colors.badgeTint = colors.subtitle;
    colors.buttonStyle = colors.emphasised ? CellActionButton::VisualStyle::prominentWhite
                                           : CellActionButton::VisualStyle::minimal;
    colors.scale = (marked || state.highlighted) && !desktop ? 0.97 : 1.0;
    return colors;
}

TileColors tileColors(bool selected, bool focused, bool highlighted, bool focusColumnActive, const Theme& theme, bool desktop)
{
    TileColors colors;
    // Unlike a row, a tile stays emphasised in an inactive column; the column only chooses between
    // tint with white text and neutral fill with the normal text colours.
    colors.emphasised = focused || selected || (!desktop && highlighted);
    colors.active = colors.emphasised && focusColumnActive;
    colors.selection = !colors.emphasised ? QColor(Qt::transparent)
                                          : (colors.active ? Theme::tintColor() : Theme::secondarySystemFill());
    colors.title = colors.active ? QColor(Qt::white) : theme.colors.text.primary;
    colors.subtitle = colors.active ? Theme::Color::grey(1.0, 0.5) : theme.colors.text.tertiary;
    colors.badgeTint = colors.subtitle;
    colors.scale = colors.emphasised && !desktop ? 0.97 : 1.0;
    return colors;
}

QString accessibilityLabel(const QString& title, const std::optional<QString>& subtitle, bool liked, bool skipped)
{
    QStringList parts;
    parts << title;
    if (subtitle)
        parts << *subtitle;
    if (liked)
        parts << VeskKitCore::localizedString(QStringLiteral("Liked"), QStringLiteral("Library"));
    if (skipped)
        parts << VeskKitCore::localizedString(QStringLiteral("Accessibility.ExcludedFromShuffle"), QStringLiteral("Library"));
    // A null QString compares equal to an empty one, so this drops both kinds and no stray ", " is
    // left in the label.
    parts.removeAll(QString());
    return parts.join(QStringLiteral(", "));
}

} // namespace Tolva
