#pragma once

#include "TolvaUI/Cells/CellActionButton.h"
#include "TolvaUI/Theme/Theme.h"

#include <QColor>
#include <QString>

#include <optional>

namespace Tolva {

// Where a selected row stands in a run of selected neighbours; the run is drawn as one rounded block.
enum class SelectionRunPosition { isolated, top, middle, bottom };

SelectionRunPosition selectionRunPosition(bool selected, bool previousSelected, bool nextSelected);
// Rounded corners as bits: 1 top-left, 2 top-right, 4 bottom-left, 8 bottom-right.
int roundedCornerMask(SelectionRunPosition position);

// What a row's colours depend on.
struct RowState {
    bool selected = false;
    bool focused = false;
    bool highlighted = false; // pressed
    bool focusColumnActive = true;
    bool hasAlternateBackground = false;
    std::optional<QColor> preferredTitleColor;
    std::optional<QColor> preferredSubtitleColor;
    std::optional<QColor> preferredBaseBackgroundColor;
    std::optional<QColor> preferredAlternateBackgroundColor;
};

struct RowColors {
    bool emphasised = false;
    bool softSelected = false;
    QColor background;
    QColor container;
    QColor title;
    QColor subtitle;
    QColor badgeTint;
    CellActionButton::VisualStyle buttonStyle = CellActionButton::VisualStyle::minimal;
    double scale = 1.0; // the press shrink of touch screens
};

// Emphasised rows (selected or focused in the active column) take the tint with white text; a selected
// row of an inactive column takes the neutral fill. On the desktop a press alone emphasises nothing.
RowColors rowColors(const RowState& state, const Theme& theme, bool desktop);

// The colours of a grid tile: its selection background and texts.
struct TileColors {
    bool emphasised = false;
    bool active = false;
    QColor selection; // transparent when not emphasised
    QColor title;
    QColor subtitle;
    QColor badgeTint;
    double scale = 1.0;
};
TileColors tileColors(bool selected, bool focused, bool highlighted, bool focusColumnActive, const Theme& theme, bool desktop);

// The spoken summary of a row or tile: title, visible subtitle, "Liked", excluded from shuffle; empty
// parts dropped, joined with ", ".
QString accessibilityLabel(const QString& title, const std::optional<QString>& subtitle, bool liked, bool skipped);

} // namespace Tolva
