#pragma once

#include "TolvaUI/Cells/CellActionButton.h"

#include <QColor>
#include <QRectF>

class QPainter;

namespace Tolva {

// The colours of the button's circle for a visual style; the border follows the button's theme, the
// prominent fill the current one.
struct ActionButtonLook {
    QColor tint;
    QColor border;
    QColor background;
    bool hasShadow = false;
};

ActionButtonLook actionButtonLook(CellActionButton::VisualStyle style, const Theme& buttonTheme);

// The circle's diameter: 20 points on the desktop, 24 elsewhere.
double actionButtonDiameter();

// What one paint of the button needs.
struct ActionButtonPaint {
    CellActionButton::Kind kind = CellActionButton::Kind::play;
    CellActionButton::VisualStyle style = CellActionButton::VisualStyle::minimal;
    std::optional<CellActionButton::DownloadState> downloadState;
    std::optional<double> progress;
    bool pressed = false;
    bool hovered = true;
};

// Paints the button centred in its frame.
void paintActionButton(QPainter& painter, const QRectF& frame, const ActionButtonPaint& button, const Theme& theme,
                       double scale);

} // namespace Tolva
