/*
 * Draws a named symbol as line work in a transparent square and returns it as an icon. Coordinates
 * are fractions of the square's side, so a shape keeps its proportions at any size. Line symbols
 * collect a path that is stroked once at the end, while the ellipsis paints its dots directly.
 */
#include "VeskKit/Bar/Symbols.h"

#include <utility>

#include "VeskKitCore/Graphics/ScreenScale.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace VeskKit {

QIcon symbolIcon(const QString& name, const QColor& color, double pointSize)
{
    const double scale = VeskKitCore::mainScreenScale();
    const int side = int(std::ceil(pointSize));
    // Sized in device pixels: 17 points at scale 2 give 34 × 34. With the ratio set before the
    // painter opens, drawing below stays in points.
    QPixmap pixmap(int(std::ceil(side * scale)), int(std::ceil(side * scale)));
    pixmap.setDevicePixelRatio(scale);
    // A new QPixmap starts with undefined pixels, so it has to be cleared.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // At 17 points the line is about 1.9 wide; below 13.5 points the floor of 1.5 takes over.
    QPen pen(color, std::max(1.5, pointSize / 9.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    const double s = side;
    QPainterPath path;
    if (name == QLatin1String("chevron.backward")) {
        path.moveTo(s * 0.62, s * 0.18);
        path.lineTo(s * 0.32, s * 0.5);
        path.lineTo(s * 0.62, s * 0.82);
    } else if (name == QLatin1String("chevron.forward")) {
        path.moveTo(s * 0.38, s * 0.18);
        path.lineTo(s * 0.68, s * 0.5);
        path.lineTo(s * 0.38, s * 0.82);
    } else if (name == QLatin1String("chevron.down")) {
        path.moveTo(s * 0.18, s * 0.38);
        path.lineTo(s * 0.5, s * 0.68);
        path.lineTo(s * 0.82, s * 0.38);
    } else if (name == QLatin1String("xmark")) {
        path.moveTo(s * 0.25, s * 0.25);
        path.lineTo(s * 0.75, s * 0.75);
        path.moveTo(s * 0.75, s * 0.25);
        path.lineTo(s * 0.25, s * 0.75);
    } else if (name == QLatin1String("plus")) {
        path.moveTo(s * 0.5, s * 0.2);
        path.lineTo(s * 0.5, s * 0.8);
        path.moveTo(s * 0.2, s * 0.5);
        path.lineTo(s * 0.8, s * 0.5);
    } else if (name == QLatin1String("magnifyingglass")) {
        path.addEllipse(QPointF(s * 0.43, s * 0.43), s * 0.25, s * 0.25);
        path.moveTo(s * 0.62, s * 0.62);
        path.lineTo(s * 0.84, s * 0.84);
    } else if (name == QLatin1String("shuffle")) {
        // Two mirrored strands, one going from 0.3 down to 0.7 and the other back up, each ending
        // in an arrowhead at its target height.
        for (const auto& [from, to] : {std::pair{0.3, 0.7}, std::pair{0.7, 0.3}}) {
            path.moveTo(s * 0.14, s * from);
            path.lineTo(s * 0.4, s * from);
            path.lineTo(s * 0.62, s * to);
            path.lineTo(s * 0.86, s * to);
            path.moveTo(s * 0.76, s * (to - 0.1));
            path.lineTo(s * 0.86, s * to);
            path.lineTo(s * 0.76, s * (to + 0.1));
        }
    } else if (name == QLatin1String("ellipsis")) {
        // Without a pen the dots keep their exact radius. The path stays empty, so the final
        // drawPath() adds nothing.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        for (double x : {0.22, 0.5, 0.78})
            painter.drawEllipse(QPointF(s * x, s * 0.5), s * 0.07, s * 0.07);
    } else {
        return {};
    }
    painter.drawPath(path);
    painter.end();
    return QIcon(pixmap);
}

} // namespace VeskKit
