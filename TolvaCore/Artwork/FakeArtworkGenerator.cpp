/*
 * Turns a text into a placeholder cover by feeding a seeded number sequence to a set of drawing
 * routines. generateArtwork() checks the size, builds the palette from its own run of the
 * sequence, then starts the sequence again to pick a style and passes that generator by reference
 * through the drawing functions. Each number taken moves the shared state, so adding, removing or
 * reordering a draw changes what follows it in the picture. Some styles first draw into a separate
 * image through render(), blur it and paint it onto the cover. The drawing functions work in
 * points; render() and withGrain() deal with pixels.
 */
#include "TolvaCore/Artwork/FakeArtworkGenerator.h"

#include "VeskKitCore/Graphics/ImageBlur.h"
#include "VeskKitCore/Graphics/ScreenScale.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <array>
#include <cmath>

namespace Tolva {

namespace {

using Gen = FakeArtworkGenerator::SeededGenerator;
using Palette = FakeArtworkGenerator::Palette;

// Lowest and highest base hue in degrees. The choice(5) in palette() must match the number of
// rows.
const std::array<std::array<double, 2>, 5> hueRanges = {{{0, 25}, {15, 40}, {190, 230}, {220, 260}, {270, 300}}};

// Degrees added to the base hue; the first is always 0, so the first colour keeps the base hue.
// The list's length sets the number of colours, except for monochrome, where palette() makes one
// colour per band and reads only the first hue.
std::vector<double> hueOffsets(FakeArtworkGenerator::Harmony harmony)
{
    switch (harmony) {
    case FakeArtworkGenerator::Harmony::analogous: return {0, 30, -30};
    case FakeArtworkGenerator::Harmony::complementary: return {0, 180, 90};
    case FakeArtworkGenerator::Harmony::triadic: return {0, 120, 240};
    case FakeArtworkGenerator::Harmony::splitComplementary: return {0, 150, 210, 180};
    case FakeArtworkGenerator::Harmony::monochrome: return {0, 0, 0, 0};
    }
    return {0};
}

QColor hsb(double hueDegrees, double saturation, double brightness, double alpha = 1.0)
{
    // The second fmod brings negative hues into range: a base of 10 with offset -30 gives -20,
    // then 340, then about 0.944. A full turn of 360 becomes 0.
    const double hue = std::fmod(std::fmod(hueDegrees, 360.0) + 360.0, 360.0) / 360.0;
    return QColor::fromHsvF(static_cast<float>(hue), static_cast<float>(std::clamp(saturation, 0.0, 1.0)),
                            static_cast<float>(std::clamp(brightness, 0.0, 1.0)), static_cast<float>(alpha));
}

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

QColor grey(double white)
{
    return QColor::fromRgbF(static_cast<float>(white), static_cast<float>(white), static_cast<float>(white));
}

// Wraps a painter with the canvas size in points. m() is the shorter side and M() the longer, so
// shapes sized by m() keep their proportions on a canvas that is not square. The painter is held
// by reference and must outlive the canvas.
struct Canvas {
    QPainter& p;
    double w;
    double h;
    double m() const { return std::min(w, h); }
    double M() const { return std::max(w, h); }
    void fill(const QColor& c) { p.fillRect(QRectF(0, 0, w, h), c); }
    void ellipse(const QColor& c, double x, double y, double ew, double eh)
    {
        QPainterPath path;
        path.addEllipse(QRectF(x, y, ew, eh));
        p.fillPath(path, c);
    }
    void rect(const QColor& c, double x, double y, double rw, double rh) { p.fillRect(QRectF(x, y, rw, rh), c); }
    // Qt pads a gradient beyond its ends; every area drawn here lies between them or is meant to be padded.
    void linear(const QColor& a, const QColor& b, QPointF from, QPointF to, QRectF area)
    {
        QLinearGradient gradient(from, to);
        gradient.setColorAt(0, a);
        gradient.setColorAt(1, b);
        p.fillRect(area, gradient);
    }
};

// Renders into an image of w x h points at the scale, transparent, origin top left.
template <typename Draw>
QImage render(double w, double h, double scale, Draw&& draw)
{
    // Rounded up so that a fractional size still covers its last pixel: 101 points at scale 1.5
    // are 151.5 pixels and become 152. An image that cannot be allocated stays null, which
    // generateArtwork() checks for.
    QImage image(QSize(static_cast<int>(std::ceil(w * scale)), static_cast<int>(std::ceil(h * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Set before the painter begins, so that the painter's units are points and the drawing code
    // need not know the scale.
    image.setDevicePixelRatio(scale);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    Canvas canvas{painter, w, h};
    draw(canvas);
    painter.end();
    return image;
}

QImage softFocused(const QImage& image, double radius, double vibrance)
{
    // The vibrance is an addition to a neutral factor of 1, so 0.3 is passed on as 1.3. When the
    // blur gives no image, the sharp one is used and the cover still gets drawn.
    auto blurred = VeskKitCore::applyingBlur(image, radius, std::nullopt, 1.0 + vibrance);
    return blurred ? *blurred : image;
}

void drawGlow(Canvas& c, Gen& g, const Palette& pal)
{
    const auto direction = g.quarter();
    // Pairs of gradient ends picked by the same index: 0 runs from the top left corner to the
    // bottom right, 1 from the top right to the bottom left, 2 from left to right and 3 from top
    // to bottom.
    const QPointF from[] = {{0, 0}, {c.w, 0}, {0, c.h / 2}, {c.w / 2, 0}};
    const QPointF to[] = {{c.w, c.h}, {0, c.h}, {c.w, c.h / 2}, {c.w / 2, c.h}};
    c.linear(pal[0], pal[1], from[direction], to[direction], QRectF(0, 0, c.w, c.h));
    const int count = 2 + (g.isEven() ? 0 : 1);
    for (int j = 0; j < count; ++j) {
        // Starts at index 2 because the ground uses 0 and 1. The palette's index wraps, so with
        // three colours the second glow has index 3 and takes colour 0 again.
        const QColor colour = pal[static_cast<std::size_t>(j + 2)];
        std::array<QPointF, 4> candidates;
        // Every pass takes eight numbers for the candidate centres and uses the one at index j,
        // which puts the glows in different corners. Taking only the needed pair would shift the
        // sequence and change the radius and everything after it.
        candidates[0] = {g.range(0.1, 0.4), g.range(0.1, 0.4)};
        candidates[1] = {g.range(0.6, 0.9), g.range(0.6, 0.9)};
        candidates[2] = {g.range(0.6, 0.9), g.range(0.1, 0.4)};
        candidates[3] = {g.range(0.1, 0.4), g.range(0.6, 0.9)};
        const QPointF centre(candidates[static_cast<std::size_t>(j)].x() * c.w, candidates[static_cast<std::size_t>(j)].y() * c.h);
        const double radius = g.range(0.4, 0.7) * c.M();
        QRadialGradient gradient(centre, radius);
        gradient.setColorAt(0, withAlpha(colour, 0.7));
        gradient.setColorAt(0.3, withAlpha(colour, 0.4));
        gradient.setColorAt(0.6, withAlpha(colour, 0.1));
        gradient.setColorAt(1, withAlpha(colour, 0));
        c.p.fillRect(QRectF(0, 0, c.w, c.h), gradient);
    }
    // The parity is drawn only when the palette has a light accent, so covers without one take no
    // number here.
    if (pal.lightAccent && g.isEven()) {
        const QPointF centre(g.range(0.25, 0.75) * c.w, g.range(0.25, 0.75) * c.h);
        QRadialGradient gradient(centre, g.range(0.15, 0.25) * c.m());
        gradient.setColorAt(0, withAlpha(grey(0.95), 0.6));
        gradient.setColorAt(1, withAlpha(grey(0.95), 0));
        c.p.fillRect(QRectF(0, 0, c.w, c.h), gradient);
    }
}

void drawFlatShapes(Canvas& c, Gen& g, const Palette& pal)
{
    switch (g.choice(3)) {
    case 1: {
        c.fill(pal[0]);
        const double rw = g.range(0.4, 0.7) * c.w;
        const double rh = g.range(0.5, 0.8) * c.h;
        const double x = g.range(0.1, 0.4) * c.w;
        const double y = g.range(0.1, 0.3) * c.h;
        c.rect(pal[1], x, y, rw, rh);
        break;
    }
    case 2: {
        c.fill(pal[1]);
        // Draws a ring: a disc, then a smaller one in the ground colour on top. On a 720-point
        // square the outer radius is 324 and the inner 162.
        const double r = 0.45 * c.m();
        c.ellipse(pal[0], c.w / 2 - r, c.h / 2 - r, 2 * r, 2 * r);
        c.ellipse(pal[1], c.w / 2 - r / 2, c.h / 2 - r / 2, r, r);
        break;
    }
    default: {
        c.fill(pal[0]);
        const double d = g.range(0.5, 0.75) * c.m();
        const double ox = g.range(-0.15, 0.15) * c.w;
        const double oy = g.range(-0.15, 0.15) * c.h;
        c.ellipse(pal[1], (c.w - d) / 2 + ox, (c.h - d) / 2 + oy, d, d);
    }
    }
}

void drawSoftShapes(Canvas& c, Gen& g, const Palette& pal)
{
    switch (g.choice(3)) {
    case 1: {
        c.fill(pal[0]);
        // Each quarter of the canvas gets one ellipse, inset on all sides by 12 % of the quarter's
        // width. On a 720-point square the inset is 43.2 and each ellipse is 273.6 across.
        const double hw = c.w / 2, hh = c.h / 2, inset = 0.12 * hw;
        c.ellipse(pal[1], inset, inset, hw - 2 * inset, hh - 2 * inset);
        c.ellipse(pal[2], hw + inset, inset, hw - 2 * inset, hh - 2 * inset);
        c.ellipse(pal[3], inset, hh + inset, hw - 2 * inset, hh - 2 * inset);
        c.ellipse(pal[4], hw + inset, hh + inset, hw - 2 * inset, hh - 2 * inset);
        break;
    }
    case 2: {
        c.fill(pal[0]);
        const double d1 = g.range(0.4, 0.6) * c.m();
        const double x1 = g.range(0.15, 0.45) * c.w;
        const double y1 = g.range(0.15, 0.45) * c.h;
        c.ellipse(pal[1], x1, y1, d1, d1);
        for (std::size_t k = 2; k <= 3; ++k) {
            const double d = g.range(0.3, 0.6) * d1;
            const double x = g.range(0.3, 0.8) * c.w;
            const double y = g.range(0.3, 0.8) * c.h;
            c.ellipse(pal[k], x, y, d, d);
        }
        break;
    }
    default: {
        c.fill(pal[0]);
        // Three to five shapes, in colours from index 1 on. A rectangle takes one number more than
        // an ellipse, for its height, so the kind of one shape affects the position of the next.
        const auto count = g.choice(3) + 3;
        for (std::size_t i = 1; i <= count; ++i) {
            const bool even = g.isEven();
            const double s = g.range(0.25, 0.5) * c.m();
            const double x = g.range(-0.1, 0.7) * c.w;
            const double y = g.range(-0.1, 0.7) * c.h;
            if (even)
                c.ellipse(pal[i], x, y, s, s);
            else
                c.rect(pal[i], x, y, s, g.range(0.8, 1.2) * s);
        }
    }
    }
}

void drawShapes(Canvas& c, Gen& g, const Palette& pal, double scale)
{
    // About three covers in ten get sharp shapes. The others are drawn into an image of their own,
    // so that the blur covers the ground and the shapes together.
    if (g.unit() < 0.3) {
        drawFlatShapes(c, g, pal);
    } else {
        const QImage soft = render(c.w, c.h, scale, [&](Canvas& inner) { drawSoftShapes(inner, g, pal); });
        // Drawn after the shapes have taken their numbers. An even number gives the stronger blur
        // with the larger vibrance, an odd one half of both.
        const bool even = g.isEven();
        c.p.drawImage(QRectF(0, 0, c.w, c.h), softFocused(soft, even ? 12 : 6, even ? 0.3 : 0.15));
    }
    // Painted after the blur, so the white dot keeps a sharp edge.
    if (pal.lightAccent && g.isEven()) {
        const double d = g.range(0.06, 0.12) * c.m();
        const double cx = g.range(0.2, 0.8) * c.w;
        const double cy = g.range(0.2, 0.8) * c.h;
        c.ellipse(grey(1.0), cx - d / 2, cy - d / 2, d, d);
    }
}

// A closed, uneven round outline: eight points 45 degrees apart, each at 85 to 115 % of the
// radius, joined by curves.
QPainterPath blobPath(QPointF centre, double radius, Gen& g)
{
    std::array<QPointF, 8> points;
    for (std::size_t i = 0; i < 8; ++i) {
        const double angle = static_cast<double>(i) * 0.125 * M_PI * 2;
        const double d = radius * g.range(0.85, 1.15);
        points[i] = {centre.x() + d * std::cos(angle), centre.y() + d * std::sin(angle)};
    }
    QPainterPath path(points[0]);
    for (std::size_t i = 0; i < 8; ++i) {
        const QPointF& previous = points[(i + 7) % 8];
        const QPointF& current = points[i];
        const QPointF& next = points[(i + 1) % 8];
        const QPointF& after = points[(i + 2) % 8];
        // The control points on both sides of a point lie along the line between its two
        // neighbours, at a fifth of that distance, so the curves meet without a corner. The
        // indexes wrap, and the last curve ends at the first point.
        path.cubicTo(current + (next - previous) * 0.6 / 3, next - (after - current) * 0.6 / 3, next);
    }
    path.closeSubpath();
    path.setFillRule(Qt::WindingFill);
    return path;
}

void drawBlobs(Canvas& c, Gen& g, const Palette& pal)
{
    float hue = 0, saturation = 0, brightness = 0, alpha = 0;
    pal[0].getHsvF(&hue, &saturation, &brightness, &alpha);
    // A paler, brighter version of the first colour: saturation 0.8 and brightness 0.9 become 0.32
    // and, capped, 0.95. Qt reports a hue of -1 for greys, hence the lower bound of 0.
    c.fill(QColor::fromHsvF(std::max(hue, 0.0f), saturation * 0.4f, std::min(brightness * 1.2f, 0.95f), 1.0f));
    const auto count = g.choice(3) + 2;
    // Soft light mixes each blob with what lies under it, so the opaque ground must be filled
    // first and the order of the blobs shows.
    c.p.setCompositionMode(QPainter::CompositionMode_SoftLight);
    for (std::size_t t = 0; t < count; ++t) {
        const QColor colour = withAlpha(pal[t + 1], 0.85);
        const QPointF centre(g.range(0.15, 0.85) * c.w, g.range(0.15, 0.85) * c.h);
        const double radius = g.range(0.25, 0.45) * c.m();
        c.p.fillPath(blobPath(centre, radius, g), colour);
    }
    // Back to normal painting, so that the last, smaller blob covers the others in its own colour.
    c.p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (pal.colors.size() >= 3) {
        const QPointF centre(g.range(0.25, 0.75) * c.w, g.range(0.25, 0.75) * c.h);
        const double radius = g.range(0.12, 0.22) * c.m();
        c.p.fillPath(blobPath(centre, radius, g), pal.colors.back());
    }
}

// Corners are numbered 0 top left, 1 top right, 2 bottom left and 3 bottom right, so 3 - corner is
// the diagonally opposite one. The number indexes the table directly and must stay within 0 to 3.
void cornerSquare(Canvas& c, const QColor& colour, std::uint64_t corner, double s)
{
    const QPointF origins[] = {{0, 0}, {c.w - s, 0}, {0, c.h - s}, {c.w - s, c.h - s}};
    c.rect(colour, origins[corner].x(), origins[corner].y(), s, s);
}

void drawFieldsLayout(Canvas& c, Gen& g, const Palette& pal)
{
    const auto layout = g.choice(7);
    switch (layout) {
    case 0: {
        const double split = g.range(0.35, 0.65) * c.h;
        // Each part has its own gradient from edge to split, so the colours change abruptly at the
        // split line.
        c.linear(pal[0], pal[1], {c.w / 2, 0}, {c.w / 2, split}, QRectF(0, 0, c.w, split));
        c.linear(pal[2], pal[3], {c.w / 2, split}, {c.w / 2, c.h}, QRectF(0, split, c.w, c.h - split));
        break;
    }
    case 1: {
        const double split = g.range(0.35, 0.65) * c.w;
        c.linear(pal[0], pal[1], {0, c.h / 2}, {split, c.h / 2}, QRectF(0, 0, split, c.h));
        c.linear(pal[2], pal[3], {split, c.h / 2}, {c.w, c.h / 2}, QRectF(split, 0, c.w - split, c.h));
        break;
    }
    case 2:
    case 3: {
        c.fill(pal[0]);
        const bool upperRight = layout == 2;
        // Both triangles contain the whole top edge; layout 2 adds the bottom right corner and
        // layout 3 the bottom left. The gradient runs along the slanted side from end to end.
        QPainterPath triangle(QPointF(0, 0));
        triangle.lineTo(c.w, 0);
        triangle.lineTo(upperRight ? QPointF(c.w, c.h) : QPointF(0, c.h));
        triangle.closeSubpath();
        // The clip has to be undone afterwards, or it would cut off whatever is painted later on
        // this canvas.
        c.p.save();
        c.p.setClipPath(triangle);
        c.linear(pal[1], pal[2], upperRight ? QPointF(0, 0) : QPointF(c.w, 0), upperRight ? QPointF(c.w, c.h) : QPointF(0, c.h),
                 QRectF(0, 0, c.w, c.h));
        c.p.restore();
        break;
    }
    case 4: {
        const double top = g.range(0.55, 0.7) * c.h;
        c.rect(pal[0], 0, 0, c.w, top);
        c.rect(pal[1], 0, top, c.w, c.h - top);
        break;
    }
    case 5: {
        const double left = 0.618 * c.w;
        c.rect(pal[0], 0, 0, left, c.h);
        c.rect(pal[1], left, 0, c.w - left, c.h);
        // A stripe centred on the boundary: at a width of 720 the boundary is at 444.96 and the
        // stripe runs from 416.16 to 473.76.
        if (pal.colors.size() >= 3)
            c.rect(pal.colors[2], left - 0.04 * c.w, 0, 0.08 * c.w, c.h);
        break;
    }
    default: {
        c.fill(pal[0]);
        const double s = g.range(0.5, 0.7) * c.m();
        const auto corner = g.quarter();
        cornerSquare(c, pal[1], corner, s);
        if (pal.colors.size() >= 3 && g.isEven()) {
            const double s2 = g.range(0.3, 0.5) * s;
            cornerSquare(c, pal.colors[2], 3 - corner, s2);
        }
    }
    }
}

void drawFields(Canvas& c, Gen& g, const Palette& pal, double scale)
{
    // About seven covers in ten get the blurred layout, the others the same kind of layout with
    // hard edges.
    if (g.unit() < 0.7) {
        const QImage layout = render(c.w, c.h, scale, [&](Canvas& inner) { drawFieldsLayout(inner, g, pal); });
        const bool even = g.isEven();
        c.p.drawImage(QRectF(0, 0, c.w, c.h), softFocused(layout, even ? 12 : 6, even ? 0.3 : 0.15));
    } else {
        drawFieldsLayout(c, g, pal);
    }
}

void drawMinimal(Canvas& c, Gen& g, const Palette& pal)
{
    const std::optional<QColor> second = g.isEven() ? std::optional<QColor>(pal[1]) : std::nullopt;
    float hue = 0, saturation = 0, brightness = 0, alpha = 1;
    pal[0].getHsvF(&hue, &saturation, &brightness, &alpha);
    const double hueDegrees = std::max(hue, 0.0f) * 360.0;
    // The parity stands first so that it is drawn whether or not there is a second colour. Both
    // parities must be even for the gradient, so about one cover in four has it.
    if (!g.isEven() || !second) {
        const auto ground = g.choice(3);
        if (ground == 1 && pal.lightAccent)
            c.fill(grey(0.95));
        else if (ground == 0 && pal.darkAccent)
            c.fill(grey(0.08));
        else
            c.fill(hsb(hueDegrees, saturation * 0.2, 0.95, alpha));
    } else {
        // The far end is 30 % opaque over a transparent canvas, so a cover with this ground is not
        // fully opaque.
        c.linear(hsb(hueDegrees, saturation * 0.3, std::min(brightness * 1.3, 0.98), alpha), withAlpha(*second, 0.3), {0, 0},
                 {c.w, c.h}, QRectF(0, 0, c.w, c.h));
    }
    const auto kind = g.quarter();
    // Only a dark accent takes a number here, and it does so after the kind of mark has been drawn
    // from the sequence.
    const QColor mark = pal.darkAccent ? (g.isEven() ? grey(0) : pal[0]) : pal[0];
    switch (kind) {
    case 0: {
        const double d = g.range(0.4, 0.7) * c.m();
        const double ox = g.range(-0.1, 0.1) * c.w;
        const double oy = g.range(-0.1, 0.1) * c.h;
        c.ellipse(mark, (c.w - d) / 2 + ox, (c.h - d) / 2 + oy, d, d);
        break;
    }
    case 1: {
        const bool vertical = !g.isEven();
        // Start and thickness together stay below 0.6 + 0.35 = 0.95 of the side, so the band never
        // reaches the far edge.
        const double t = g.range(0.15, 0.35);
        const double p = g.range(0.25, 0.6);
        if (vertical)
            c.rect(mark, p * c.w, 0, t * c.w, c.h);
        else
            c.rect(mark, 0, p * c.h, c.w, t * c.h);
        break;
    }
    case 2: {
        const double s = g.range(0.3, 0.6) * c.m();
        cornerSquare(c, mark, g.quarter(), s);
        break;
    }
    default: {
        const double d = g.range(0.08, 0.15) * c.m();
        const double cx = g.range(0.2, 0.8) * c.w;
        const double cy = g.range(0.2, 0.8) * c.h;
        c.ellipse(mark, cx - d / 2, cy - d / 2, d, d);
    }
    }
}

// Grey noise at up to 6 % opacity, the same on every call.
QImage withGrain(QImage image, double intensity)
{
    // A fixed seed instead of the cover's generator: the grain depends on the image size alone and
    // takes no numbers from the cover's sequence.
    Gen noise(0x9E3779B97F4A7C15ull);
    QImage grain(image.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < grain.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(grain.scanLine(y));
        for (int x = 0; x < grain.width(); ++x) {
            const auto value = noise.next();
            // Three random bytes weighted by 0.3 each give a grey of at most 229, tending to the
            // middle values.
            const int level = static_cast<int>(((value & 0xFF) * 0.3 + ((value >> 8) & 0xFF) * 0.3 + ((value >> 16) & 0xFF) * 0.3));
            const int a = static_cast<int>(((value >> 24) & 0xFF) * intensity);
            // The format stores colours multiplied by alpha. At full strength, alpha is 15 and a
            // grey of 229 is stored as 229 * 15 / 255 = 13; no channel may exceed alpha.
            const int premultiplied = std::min(level, 255) * a / 255;
            row[x] = qRgba(premultiplied, premultiplied, premultiplied, a);
        }
    }
    // The grain was made pixel by pixel, so it needs the image's ratio to land one to one; at
    // scale 2 it would otherwise be drawn twice as large.
    grain.setDevicePixelRatio(image.devicePixelRatio());
    QPainter painter(&image);
    painter.drawImage(QPointF(0, 0), grain);
    painter.end();
    return image;
}

} // namespace

// Each step works on the result of the one before, so their order is part of the sequence. A state
// of 0 would stay 0 for good, which is why seed() never returns it.
std::uint64_t FakeArtworkGenerator::SeededGenerator::next()
{
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
}

std::uint64_t FakeArtworkGenerator::seed(const QString& text)
{
    std::uint64_t h = 5381;
    // Starts at 5381, so the text "a" gives 5381 * 33 + 97 = 177670 and an empty text 5381.
    // Overflow wraps as unsigned arithmetic does. The cast makes bytes above 127 count as positive
    // on every platform.
    for (const char byte : text.toUtf8())
        h = h * 33 + static_cast<unsigned char>(byte);
    return h == 0 ? 1 : h;
}

FakeArtworkGenerator::Palette FakeArtworkGenerator::palette(const QString& text)
{
    // A generator of its own, so the number of draws made here does not affect the drawing that
    // follows.
    Gen g(seed(text));
    Palette palette;
    palette.darkAccent = g.unit() < 0.15;
    palette.lightAccent = g.unit() < 0.15;
    palette.harmony = static_cast<Harmony>(g.choice(5));
    const auto& range = hueRanges[static_cast<std::size_t>(g.choice(5))];
    palette.baseHue = g.range(range[0], range[1]);
    std::vector<double> hues;
    // Sums may leave 0 to 360, and hsb() wraps them: a triadic base of 220 gives 220, 340 and 460,
    // the last of which becomes 100.
    for (double offset : hueOffsets(palette.harmony))
        hues.push_back(palette.baseHue + offset);
    if (palette.harmony == Harmony::monochrome) {
        // Each band holds the lowest and highest saturation, then the lowest and highest
        // brightness. With a single hue, these differences alone tell the four colours apart.
        const double bands[4][4] = {{0.2, 0.4, 0.25, 0.4}, {0.7, 0.95, 0.8, 0.95}, {0.5, 0.7, 0.5, 0.7}, {0.15, 0.3, 0.85, 0.98}};
        for (const auto& band : bands) {
            const double s = g.range(band[0], band[1]);
            const double b = g.range(band[2], band[3]);
            palette.colors.push_back(hsb(hues.front(), s, b));
        }
    } else {
        const double bands[4][4] = {{0.65, 0.9, 0.85, 0.98}, {0.35, 0.55, 0.4, 0.6}, {0.75, 0.95, 0.65, 0.8}, {0.25, 0.45, 0.75, 0.9}};
        for (std::size_t i = 0; i < hues.size(); ++i) {
            const auto& band = bands[i % 4];
            const double s = g.range(band[0], band[1]);
            const double b = g.range(band[2], band[3]);
            palette.colors.push_back(hsb(hues[i], s, b));
        }
    }
    return palette;
}

FakeArtworkGenerator::Style FakeArtworkGenerator::style(const QString& text)
{
    Gen g(seed(text));
    // Must stay the same first draw as in generateArtwork(), or the style reported here would not
    // be the one painted.
    return static_cast<Style>(g.next() % 5);
}

std::optional<QImage> FakeArtworkGenerator::generateArtwork(const QString& text, const QSizeF& size)
{
    // Written as a negated range test so that a NaN side is refused too. The limits are in points,
    // and the pixel size grows with the screen scale.
    if (!(size.width() >= 1 && size.height() >= 1 && size.width() <= 4096 && size.height() <= 4096))
        return std::nullopt;
    const Palette pal = palette(text);
    Gen g(seed(text));
    const auto chosen = static_cast<Style>(g.next() % 5);
    const double scale = VeskKitCore::mainScreenScale();
    QImage image = render(size.width(), size.height(), scale, [&](Canvas& c) {
        switch (chosen) {
        case Style::glow: drawGlow(c, g, pal); break;
        case Style::shapes: drawShapes(c, g, pal, scale); break;
        case Style::blobs: drawBlobs(c, g, pal); break;
        case Style::fields: drawFields(c, g, pal, scale); break;
        case Style::minimal: drawMinimal(c, g, pal); break;
        }
    });
    if (image.isNull())
        return std::nullopt;
    // Decided by the first number after the style has finished drawing, so about half of the
    // covers get grain.
    if (g.isEven())
        image = withGrain(image, 0.06);
    return image;
}

} // namespace Tolva
