#pragma once

#include <QString>

class QColor;
class QPainter;
class QRectF;

namespace Tolva::SidebarSymbols {

// Draws a sidebar row's symbol or image (by its name) in the colour, fitted into the box: the library
// sections, home, playlists, folders and the nearby devices' kinds. Any other name is drawn as a list,
// so every row leads with a mark.
void paint(QPainter& painter, const QString& name, const QRectF& box, const QColor& color);

} // namespace Tolva::SidebarSymbols
