/*
 * Paints vector icons found by name in one table of small drawing functions. draw() looks up the
 * entry, maps the 24 × 24 design box onto the caller's rectangle and runs the entry, which builds
 * paths and hands them to fill() or stroke(). Shapes shared by several names come from helpers.
 * The entries know nothing of the real size or place: draw() sets up scale, offset and
 * antialiasing, and restores the painter afterwards.
 */
#include "Tolva/Player/PlayerSymbols.h"

#include <QPainter>
#include <QPainterPath>

#include <map>
#include <functional>

namespace Tolva::PlayerSymbols {

namespace {

// Each drawing works in a 24 × 24 box.
using Drawing = std::function<void(QPainter&, const QColor&)>;

void fill(QPainter& p, const QPainterPath& path, const QColor& color) { p.fillPath(path, color); }

void stroke(QPainter& p, const QPainterPath& path, const QColor& color, double width = 2.0)
{
    p.strokePath(path, QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

// The upright side stands at left and the tip at right, half-way down. Passing left greater than
// right turns it round: (12, 2, 6, 18) has its side at x = 12 and its tip at (2, 12).
QPainterPath triangle(double left, double right, double top, double bottom)
{
    QPainterPath path;
    path.moveTo(left, top);
    path.lineTo(right, (top + bottom) / 2);
    path.lineTo(left, bottom);
    path.closeSubpath();
    return path;
}

// A speaker, filled or outlined, with up to three sound waves.
void speaker(QPainter& p, const QColor& c, bool filled, int waves)
{
    QPainterPath body;
    body.moveTo(3, 9);
    body.lineTo(7, 9);
    body.lineTo(12, 5);
    body.lineTo(12, 19);
    body.lineTo(7, 15);
    body.lineTo(3, 15);
    body.closeSubpath();
    if (filled)
        fill(p, body, c);
    else
        stroke(p, body, c, 1.4);
    QPainterPath arcs;
    // Each wave stands further out and taller: the first starts at x = 15 and spans y 9 to 15, the
    // third starts at 20.6 and spans 3.8 to 20.2. A fourth would bulge past the box. With zero
    // waves the path stays empty and the stroke below draws nothing.
    for (int wave = 0; wave < waves; ++wave) {
        const double x = 15 + 2.8 * wave;
        const double reach = 3 + 2.6 * wave;
        arcs.moveTo(x, 12 - reach);
        arcs.quadTo(x + 1.5 + wave, 12, x, 12 + reach);
    }
    stroke(p, arcs, c, 1.6);
}

QPainterPath heart()
{
    QPainterPath path;
    // Starts at the bottom tip, climbs the left side to the dip at (12, 7.5) and returns down the
    // right. The right half mirrors the left about x = 12 (4.5 against 19.5), so a moved point
    // needs its partner moved too.
    path.moveTo(12, 20);
    path.cubicTo(4, 14, 2.5, 10, 4.5, 6.5);
    path.cubicTo(6.5, 3.5, 10.5, 4, 12, 7.5);
    path.cubicTo(13.5, 4, 17.5, 3.5, 19.5, 6.5);
    path.cubicTo(21.5, 10, 20, 14, 12, 20);
    return path;
}

QPainterPath repeatLoop()
{
    QPainterPath path;
    // Two open halves, each a bent line with an arrowhead; the second is the first turned half
    // round the centre, so (5, 11) answers to (19, 13). Stroke this path: filling would close the
    // open parts.
    path.moveTo(5, 11);
    path.lineTo(5, 9);
    path.quadTo(5, 7, 7, 7);
    path.lineTo(18, 7);
    path.moveTo(15.5, 4.5);
    path.lineTo(18, 7);
    path.lineTo(15.5, 9.5);
    path.moveTo(19, 13);
    path.lineTo(19, 15);
    path.quadTo(19, 17, 17, 17);
    path.lineTo(6, 17);
    path.moveTo(8.5, 14.5);
    path.lineTo(6, 17);
    path.lineTo(8.5, 19.5);
    return path;
}

const std::map<QString, Drawing>& drawings()
{
    // Built on the first call and kept until the program ends. The map keeps the first of two
    // equal keys, so a repeated name would be dropped without an error.
    static const std::map<QString, Drawing> table{
        {QStringLiteral("play.fill"), [](QPainter& p, const QColor& c) { fill(p, triangle(7, 19, 4.5, 19.5), c); }},
        {QStringLiteral("pause.fill"),
         [](QPainter& p, const QColor& c) {
             QPainterPath path;
             path.addRoundedRect(QRectF(6, 5, 4, 14), 1, 1);
             path.addRoundedRect(QRectF(14, 5, 4, 14), 1, 1);
             fill(p, path, c);
         }},
        {QStringLiteral("backward.fill"),
         [](QPainter& p, const QColor& c) {
             // Both triangles point left, and the second's tip meets the first's upright side at
             // (12, 12).
             QPainterPath path = triangle(12, 2, 6, 18).united(triangle(22, 12, 6, 18));
             fill(p, path, c);
         }},
        {QStringLiteral("forward.fill"),
         [](QPainter& p, const QColor& c) { fill(p, triangle(2, 12, 6, 18).united(triangle(12, 22, 6, 18)), c); }},
        {QStringLiteral("ellipsis"),
         [](QPainter& p, const QColor& c) {
             QPainterPath path;
             for (double x : {6.0, 12.0, 18.0})
                 path.addEllipse(QPointF(x, 12), 1.8, 1.8);
             fill(p, path, c);
         }},
        {QStringLiteral("heart"), [](QPainter& p, const QColor& c) { stroke(p, heart(), c, 1.8); }},
        {QStringLiteral("heart.fill"), [](QPainter& p, const QColor& c) { fill(p, heart(), c); }},
        {QStringLiteral("shuffle"),
         [](QPainter& p, const QColor& c) {
             QPainterPath path;
             path.moveTo(4, 7);
             path.cubicTo(11, 7, 12, 17, 19, 17);
             path.moveTo(4, 17);
             path.cubicTo(11, 17, 12, 7, 19, 7);
             path.moveTo(16.5, 4.5);
             path.lineTo(19, 7);
             path.lineTo(16.5, 9.5);
             path.moveTo(16.5, 14.5);
             path.lineTo(19, 17);
             path.lineTo(16.5, 19.5);
             stroke(p, path, c, 1.8);
         }},
        {QStringLiteral("repeat"), [](QPainter& p, const QColor& c) { stroke(p, repeatLoop(), c, 1.8); }},
        {QStringLiteral("repeat.1"),
         [](QPainter& p, const QColor& c) {
             stroke(p, repeatLoop(), c, 1.8);
             QPainterPath one;
             // The figure 1 stands inside the loop, between its lines at y = 7 and y = 17.
             one.moveTo(11, 10.5);
             one.lineTo(12.5, 9.5);
             one.lineTo(12.5, 14.5);
             stroke(p, one, c, 1.6);
         }},
        {QStringLiteral("list.bullet"),
         [](QPainter& p, const QColor& c) {
             QPainterPath lines;
             QPainterPath dots;
             for (double y : {6.0, 12.0, 18.0}) {
                 dots.addEllipse(QPointF(5, y), 1.5, 1.5);
                 lines.moveTo(9, y);
                 lines.lineTo(20, y);
             }
             fill(p, dots, c);
             stroke(p, lines, c, 1.8);
         }},
        {QStringLiteral("quote.bubble"),
         [](QPainter& p, const QColor& c) {
             QPainterPath bubble;
             bubble.addRoundedRect(QRectF(3, 4, 18, 13), 4, 4);
             bubble.moveTo(8, 17);
             bubble.lineTo(7, 21);
             bubble.lineTo(12, 17);
             stroke(p, bubble, c, 1.6);
             QPainterPath marks;
             marks.addEllipse(QPointF(9.5, 10.5), 1.6, 1.6);
             marks.addEllipse(QPointF(14.5, 10.5), 1.6, 1.6);
             fill(p, marks, c);
         }},
        {QStringLiteral("speaker"), [](QPainter& p, const QColor& c) { speaker(p, c, true, 2); }},
        {QStringLiteral("speaker.fill"), [](QPainter& p, const QColor& c) { speaker(p, c, true, 0); }},
        {QStringLiteral("speaker.wave.1.fill"), [](QPainter& p, const QColor& c) { speaker(p, c, true, 1); }},
        {QStringLiteral("speaker.wave.2.fill"), [](QPainter& p, const QColor& c) { speaker(p, c, true, 2); }},
        {QStringLiteral("speaker.wave.3.fill"), [](QPainter& p, const QColor& c) { speaker(p, c, true, 3); }},
        {QStringLiteral("speaker.slash"), [](QPainter& p, const QColor& c) { speaker(p, c, false, 0); }},
        {QStringLiteral("hifispeaker"),
         [](QPainter& p, const QColor& c) {
             QPainterPath box;
             box.addRoundedRect(QRectF(6, 3, 12, 18), 2.5, 2.5);
             box.addEllipse(QPointF(12, 14.5), 3, 3);
             box.addEllipse(QPointF(12, 7.5), 1.2, 1.2);
             stroke(p, box, c, 1.5);
         }},
        {QStringLiteral("fullscreen"),
         [](QPainter& p, const QColor& c) {
             QPainterPath path;
             path.moveTo(4, 10);
             path.lineTo(4, 4);
             path.lineTo(10, 4);
             path.moveTo(14, 20);
             path.lineTo(20, 20);
             path.lineTo(20, 14);
             path.moveTo(4, 4);
             path.lineTo(10, 10);
             path.moveTo(20, 20);
             path.lineTo(14, 14);
             stroke(p, path, c, 1.8);
         }},
        {QStringLiteral("waveform"),
         [](QPainter& p, const QColor& c) {
             QPainterPath path;
             // The loop's bound of 6 must match the number of heights. Bars are centred on y = 12:
             // the third, of height 16, runs from 4 to 20 at x = 10.5.
             const double heights[] = {4, 10, 16, 8, 12, 6};
             for (int i = 0; i < 6; ++i) {
                 const double x = 4.5 + i * 3.0;
                 path.moveTo(x, 12 - heights[i] / 2);
                 path.lineTo(x, 12 + heights[i] / 2);
             }
             stroke(p, path, c, 1.8);
         }},
        {QStringLiteral("xmark"),
         [](QPainter& p, const QColor& c) {
             QPainterPath path;
             path.moveTo(6, 6);
             path.lineTo(18, 18);
             path.moveTo(18, 6);
             path.lineTo(6, 18);
             stroke(p, path, c, 2.0);
         }},
    };
    return table;
}

} // namespace

// Asks the same table as draw(), so the two agree on every name; case counts.
bool isKnown(const QString& name) { return drawings().count(name) > 0; }

bool draw(QPainter& painter, const QString& name, const QRectF& box, const QColor& color)
{
    const auto found = drawings().find(name);
    if (found == drawings().end())
        return false;
    // Reached only for a known name, so an unknown one leaves the painter untouched.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Translating before scaling keeps the offset unscaled: with a 48 × 48 box at (10, 20), the
    // design point (12, 12) lands on (34, 44). A box that is not square stretches the symbol.
    painter.translate(box.topLeft());
    painter.scale(box.width() / 24.0, box.height() / 24.0);
    found->second(painter, color);
    painter.restore();
    return true;
}

} // namespace Tolva::PlayerSymbols
