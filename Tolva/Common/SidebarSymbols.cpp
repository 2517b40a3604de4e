/*
 * Draws sidebar symbols as vector paths picked by name. paint handles an empty name and the folder
 * itself, and sends the rest through shape, which builds a path in a 16 by 16 box that paint then
 * maps onto the target box. The order of the name tests in shape matters, since some match exact
 * names and later ones match prefixes or fragments.
 */
#include "Tolva/Common/SidebarSymbols.h"

#include "TolvaUI/Resources/ModuleImages.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace Tolva::SidebarSymbols {

namespace {

// Each shape is drawn in a 16 × 16 box, then scaled into the row's.
QPainterPath note()
{
    QPainterPath path;
    path.addEllipse(QRectF(2.5, 10.5, 5, 4));
    path.addRect(QRectF(6.5, 2, 1.5, 10.5));
    path.addPolygon(QPolygonF({{6.5, 2}, {13, 0.5}, {13, 3.5}, {6.5, 5}}));
    path.addEllipse(QRectF(8.5, 9, 5, 4));
    path.addRect(QRectF(12, 1, 1.5, 10));
    return path;
}

QPainterPath shape(const QString& name)
{
    QPainterPath path;
    // Winding fill keeps overlapping parts solid, as where the microphone's handle runs into its
    // head. Branches that need holes switch to odd-even fill, under which an area covered twice is
    // left empty.
    path.setFillRule(Qt::WindingFill);
    if (name == QLatin1String("house.fill")) {
        path.addPolygon(QPolygonF({{8, 1.5}, {15, 8}, {13, 8}, {13, 14.5}, {9.5, 14.5}, {9.5, 10}, {6.5, 10}, {6.5, 14.5}, {3, 14.5}, {3, 8}, {1, 8}}));
    } else if (name == QLatin1String("music.microphone")) {
        path.addEllipse(QRectF(7, 1, 7, 7));
        path.addPolygon(QPolygonF({{8, 6.5}, {9.5, 8}, {3, 15}, {1, 13}}));
    } else if (name == QLatin1String("opticaldisc.fill")) {
        path.setFillRule(Qt::OddEvenFill);
        path.addEllipse(QRectF(1, 1, 14, 14));
        // Lies wholly inside the larger circle, so odd-even fill turns it into the hole of the
        // disc.
        path.addEllipse(QRectF(6, 6, 4, 4));
    } else if (name == QLatin1String("icon-song")) {
        path = note();
    } else if (name == QLatin1String("seal.fill")) {
        QPolygonF star;
        for (int i = 0; i < 24; ++i) {
            // Twenty-four points 15 degrees apart alternate between two radii, giving twelve tips.
            // Point 0 lies at (15.5, 8) on the outer radius, and point 1 at about (14, 9.6) on the
            // inner one.
            const double radius = i % 2 ? 6.2 : 7.5;
            const double angle = i * 3.14159265358979 / 12;
            star << QPointF(8 + radius * std::cos(angle), 8 + radius * std::sin(angle));
        }
        path.addPolygon(star);
    } else if (name == QLatin1String("person.2.fill")) {
        path.addEllipse(QRectF(2, 2.5, 5, 5));
        path.addRoundedRect(QRectF(0.5, 8.5, 8, 6), 3, 3);
        path.addEllipse(QRectF(9, 2.5, 5, 5));
        path.addRoundedRect(QRectF(7.5, 8.5, 8, 6), 3, 3);
    } else if (name == QLatin1String("calendar")) {
        path.setFillRule(Qt::OddEvenFill);
        path.addRoundedRect(QRectF(1, 2, 14, 13), 2.5, 2.5);
        // Cuts the page out of the body. The three squares below lie inside it, so they are
        // covered a third time and come out filled again.
        path.addRect(QRectF(3, 6, 10, 7));
        path.addRect(QRectF(4, 7, 2, 2));
        path.addRect(QRectF(7, 7, 2, 2));
        path.addRect(QRectF(10, 7, 2, 2));
    } else if (name.startsWith(QLatin1String("icon-playlist"))) {
        path.addRect(QRectF(1, 3, 8, 1.6));
        path.addRect(QRectF(1, 7, 8, 1.6));
        path.addRect(QRectF(1, 11, 5, 1.6));
        path.addEllipse(QRectF(7.5, 11, 4, 3.5));
        path.addRect(QRectF(10.5, 3, 1.5, 10));
        path.addPolygon(QPolygonF({{10.5, 3}, {15, 1.5}, {15, 4}, {10.5, 5.5}}));
        if (name.endsWith(QLatin1String("system")))
            path.addEllipse(QRectF(1, 13.5, 2, 2));
    } else if (name == QLatin1String("laptopcomputer") || name == QLatin1String("macbook")) {
        // This branch must stay ahead of the general computer test below, which both names would
        // also match: one contains "computer", the other starts with "mac".
        path.setFillRule(Qt::OddEvenFill);
        path.addRoundedRect(QRectF(2.5, 3, 11, 8), 1, 1);
        path.addRect(QRectF(4, 4.5, 8, 5));
        path.addRoundedRect(QRectF(0.5, 12, 15, 1.8), 0.8, 0.8);
    } else if (name == QLatin1String("iphone") || name == QLatin1String("ipad")) {
        path.setFillRule(Qt::OddEvenFill);
        const double width = name == QLatin1String("ipad") ? 11 : 7.5;
        path.addRoundedRect(QRectF(8 - width / 2, 1, width, 14), 2, 2);
        // The screen hole keeps a margin of 1.5 at each side whatever the width. At width 11 the
        // body spans 2.5 to 13.5 and the hole 4 to 12; at 7.5 they span 4.25 to 11.75 and 5.75 to
        // 10.25.
        path.addRect(QRectF(9.5 - width / 2, 2.5, width - 3, 11));
    } else if (name.contains(QLatin1String("computer")) || name.startsWith(QLatin1String("mac")) || name.contains(QLatin1String("tv"))) {
        path.setFillRule(Qt::OddEvenFill);
        path.addRoundedRect(QRectF(1, 2, 14, 9.5), 1.5, 1.5);
        path.addRect(QRectF(2.5, 3.5, 11, 6.5));
        // The stand begins where the body ends, at 11.5, and the foot where the stand ends, at
        // 13.5. Any overlap would be cut out by the odd-even fill.
        path.addRect(QRectF(6.5, 11.5, 3, 2));
        path.addRect(QRectF(4.5, 13.5, 7, 1.5));
    } else if (name == QLatin1String("questionmark.square.dashed")) {
        for (int i = 0; i < 4; ++i) {
            // The dashes start at 1, 4.7, 8.4 and 12.1 along each side, so each 2-unit dash is
            // followed by a gap of 1.7.
            path.addRect(QRectF(1 + i * 3.7, 1, 2, 1.4));
            path.addRect(QRectF(1 + i * 3.7, 13.6, 2, 1.4));
            path.addRect(QRectF(1, 1 + i * 3.7, 1.4, 2));
            path.addRect(QRectF(13.6, 1 + i * 3.7, 1.4, 2));
        }
        path.addEllipse(QRectF(7.2, 11, 1.6, 1.6));
        path.addRect(QRectF(7.3, 7.5, 1.4, 2.5));
        path.addEllipse(QRectF(5.5, 4, 5, 4.5));
    } else {
        // A list: the utility lists' many marks have this one here.
        for (int i = 0; i < 3; ++i) {
            path.addEllipse(QRectF(1, 2.5 + i * 4.5, 2.4, 2.4));
            path.addRect(QRectF(5, 3 + i * 4.5, 10, 1.5));
        }
    }
    return path;
}

} // namespace

void paint(QPainter& painter, const QString& name, const QRectF& box, const QColor& color)
{
    if (name.isEmpty())
        return;
    // The folder has no path in shape, where it would fall through to the list mark. Its pixmap is
    // requested at the device's pixel ratio to stay sharp on dense screens.
    if (name == QLatin1String("folder.fill")) {
        painter.drawPixmap(box.toRect(), ModuleImages::pixmap(name, box.size(), painter.device()->devicePixelRatioF(), color));
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Translating before scaling keeps the box's offset unscaled. For a 32 by 32 box at (20, 10)
    // the scale is 2, and the shape's centre (8, 8) lands at (36, 26). A box that is not square
    // stretches the shape.
    painter.translate(box.topLeft());
    painter.scale(box.width() / 16.0, box.height() / 16.0);
    painter.fillPath(shape(name), color);
    painter.restore();
}

} // namespace Tolva::SidebarSymbols
