#pragma once

#include "TolvaUI/Theme/Theme.h"

#include <QColor>
#include <QFont>
#include <QModelIndex>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

// Drawing steps that rows and tiles share.
namespace Tolva::CellPainting {

// A rounded rectangle with only the corners of the mask (bits: 1 top-left, 2 top-right, 4 bottom-left,
// 8 bottom-right) rounded.
void fillRoundedRect(QPainter& painter, const QRectF& rect, double radius, int cornerMask, const QColor& color);

// One line of text, elided at the right; nothing for empty text.
void drawElidedText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
                    const QColor& color, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

// Text wrapped over at most maxLines lines, the last one elided; answers the height used.
double drawWrappedText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
                       const QColor& color, int maxLines, Qt::Alignment alignment = Qt::AlignLeft);

// The artwork of the index (a pixmap or an image under the artwork role), or a null pixmap.
QPixmap artworkPixmap(const QModelIndex& index);

// Artwork cropped to fill the rectangle with rounded corners and a hairline border (none when the
// border colour is transparent).
void drawArtwork(QPainter& painter, const QRectF& rect, const QPixmap& artwork, double radius, const QColor& border);

// A module image, tinted for template images, centred in the rectangle at its size.
void drawModuleImage(QPainter& painter, const QRectF& rect, const QString& name, const QSizeF& size,
                     const QColor& tint = QColor());

// The like, skip and check badges side by side from the left of the rectangle; answers the width used.
double drawBadges(QPainter& painter, const QRectF& rect, bool liked, bool skipped, bool checked, const QColor& tint,
                  double badgeSide);

// The loading spinner centred on the point, its spokes reaching `outerRadius` (10 by default), turned by
// `angle` degrees.
void drawSpinner(QPainter& painter, const QPointF& centre, const QColor& color, double outerRadius = 10.0, double angle = 0.0);

// The device pixel ratio the painter draws at.
double scaleOf(const QPainter& painter);

} // namespace Tolva::CellPainting
