#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QSizeF>
#include <QString>
#include <QStringList>

// The module's images: symbols, badges, placeholders and the now-playing frames, all drawn here so the
// program looks the same on every desktop. Template images are drawn in black and tinted by their users.
namespace Tolva::ModuleImages {

// Every name that can be drawn.
QStringList names();
bool isTemplate(const QString& name);
// The image's natural size in points.
QSizeF naturalSize(const QString& name);

// The image at a size in points and a device pixel ratio; an unknown name is logged once and gives a
// null image, which callers skip.
QImage image(const QString& name, const QSizeF& size, double scale);
QImage image(const QString& name, double scale = 1.0);

// GUI thread only: a cached pixmap, tinted when a colour is given (template images only).
QPixmap pixmap(const QString& name, const QSizeF& size, double scale, const QColor& tint = QColor());

} // namespace Tolva::ModuleImages
