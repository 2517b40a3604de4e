/*
 * Draws the car screen's icons with QPainter on a transparent square. Shapes are written as
 * fractions of the side and scaled by s, so one description serves any pixel size. image picks the
 * shape by name, starting from an unfilled outline in the given colour; branches that want a solid
 * shape set the brush, and some drop the pen.
 */
#include "Tolva/Car/CarSymbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <cmath>

namespace Tolva::Car::CarSymbols {
namespace {

QPainterPath triangle(double s)
{
    QPainterPath path;
    path.moveTo(0.3 * s, 0.2 * s);
    path.lineTo(0.8 * s, 0.5 * s);
    path.lineTo(0.3 * s, 0.8 * s);
    path.closeSubpath();
    return path;
}

QPainterPath heart(double s)
{
    QPainterPath path;
    path.moveTo(0.5 * s, 0.85 * s);
    path.cubicTo(0.05 * s, 0.55 * s, 0.1 * s, 0.15 * s, 0.5 * s, 0.32 * s);
    path.cubicTo(0.9 * s, 0.15 * s, 0.95 * s, 0.55 * s, 0.5 * s, 0.85 * s);
    return path;
}

// Both variants share the short stroke at the top right; crossed draws two diagonals for shuffle,
// otherwise a rounded loop stands for repeat.
void arrows(QPainter& p, double s, bool crossed)
{
    if (crossed) {
        p.drawLine(QPointF(0.15 * s, 0.3 * s), QPointF(0.8 * s, 0.7 * s));
        p.drawLine(QPointF(0.15 * s, 0.7 * s), QPointF(0.8 * s, 0.3 * s));
    } else {
        p.drawRoundedRect(QRectF(0.15 * s, 0.3 * s, 0.7 * s, 0.4 * s), 0.12 * s, 0.12 * s);
    }
    p.drawLine(QPointF(0.72 * s, 0.2 * s), QPointF(0.85 * s, 0.3 * s));
}

} // namespace

QString sectionImage(const QString& sectionRawValue) { return QStringLiteral("car.section.") + sectionRawValue; }

QImage image(const QString& name, int pixels, const QColor& color)
{
    QImage result(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter p(&result);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = pixels;
    // The stroke grows with the picture, about 4.6 pixels at 64, but stays at 1.5 for sides of 21
    // pixels or less so that small icons keep visible lines.
    QPen pen(color, std::max(1.5, s / 14), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (name == QLatin1String("car.play") || name == QLatin1String("play.fill")) {
        p.setBrush(color);
        p.drawPath(triangle(s));
    } else if (name == QLatin1String("pause")) {
        p.setBrush(color);
        // Without the pen the bars keep their exact width; a stroke would widen both and narrow
        // the gap between them.
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(0.28 * s, 0.22 * s, 0.14 * s, 0.56 * s));
        p.drawRect(QRectF(0.58 * s, 0.22 * s, 0.14 * s, 0.56 * s));
    } else if (name == QLatin1String("next") || name == QLatin1String("previous")) {
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        if (name == QLatin1String("previous"))
            p.setTransform(QTransform(-1, 0, 0, 1, s, 0));
        QPainterPath path;
        // The triangles span 0.18 to 0.48 and 0.46 to 0.76, overlapping slightly, and the bar
        // starts where the second one ends.
        for (double start : {0.18, 0.46}) {
            path.moveTo(start * s, 0.25 * s);
            path.lineTo((start + 0.3) * s, 0.5 * s);
            path.lineTo(start * s, 0.75 * s);
            path.closeSubpath();
        }
        p.drawPath(path);
        p.drawRect(QRectF(0.76 * s, 0.25 * s, 0.07 * s, 0.5 * s));
    } else if (name == QLatin1String("car.shuffle") || name == QLatin1String("shuffle")) {
        arrows(p, s, true);
    } else if (name == QLatin1String("repeat")) {
        arrows(p, s, false);
    } else if (name == QLatin1String("car.like") || name == QLatin1String("heart.fill")) {
        // The row image has its own red fill whatever colour is asked for; the outline still
        // follows color.
        p.setBrush(name == QLatin1String("car.like") ? QColor(230, 60, 90) : color);
        p.drawPath(heart(s));
    } else if (name == QLatin1String("heart")) {
        p.drawPath(heart(s));
    } else if (name == QLatin1String("car.playlists")) {
        for (int line = 0; line < 3; ++line)
            p.drawLine(QPointF(0.2 * s, (0.3 + 0.2 * line) * s), QPointF(0.8 * s, (0.3 + 0.2 * line) * s));
    } else if (name == QLatin1String("car.home")) {
        QPainterPath house;
        house.moveTo(0.15 * s, 0.5 * s);
        house.lineTo(0.5 * s, 0.18 * s);
        house.lineTo(0.85 * s, 0.5 * s);
        p.drawPath(house);
        p.drawRect(QRectF(0.27 * s, 0.5 * s, 0.46 * s, 0.32 * s));
    } else if (name == QLatin1String("car.more")) {
        p.setBrush(color);
        for (int dot = 0; dot < 3; ++dot)
            p.drawEllipse(QPointF((0.25 + 0.25 * dot) * s, 0.5 * s), 0.06 * s, 0.06 * s);
    } else if (name == QLatin1String("album")) {
        p.drawEllipse(QPointF(0.5 * s, 0.5 * s), 0.35 * s, 0.35 * s);
        p.drawEllipse(QPointF(0.5 * s, 0.5 * s), 0.08 * s, 0.08 * s);
    } else if (name.startsWith(QLatin1String("car.section."))) {
        // A letter badge: the section's initial in a rounded square.
        p.drawRoundedRect(QRectF(0.15 * s, 0.15 * s, 0.7 * s, 0.7 * s), 0.15 * s, 0.15 * s);
        QFont font = p.font();
        // The size is cut to whole pixels: 64 gives 26.88, so 26.
        font.setPixelSize(int(0.42 * s));
        font.setBold(true);
        p.setFont(font);
        // The prefix "car.section." is 12 characters long, so position 12 is the first letter of
        // the raw value, drawn in the case it has there. With nothing after the prefix the badge
        // stays empty.
        p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, name.mid(12, 1));
    } else {
        // The null image lets a caller tell an unknown name from a drawn picture with isNull().
        return {};
    }
    return result;
}

} // namespace Tolva::Car::CarSymbols
