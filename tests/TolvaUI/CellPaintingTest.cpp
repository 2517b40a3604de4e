// Painted cells: artwork covers its rounded rectangle without seams, text in the colour and wrapping asked.
#include "TolvaUI/Cells/CellPainting.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

using namespace Tolva;

namespace {

// The size is in points: 120 x 120 at scale 2 makes a 240 x 240 pixel image. Setting the device
// pixel ratio lets the painter keep working in points, while reading pixels back needs coordinates
// multiplied by the scale.
QImage canvas(QSize size, double scale, QColor fill = Qt::white)
{
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(fill);
    return image;
}

// One flat colour, so any change along a column of the result comes from the painting and not from
// the picture. At 128 pixels it also has to be scaled to fit the 80 point rectangle.
QPixmap solid(QColor colour)
{
    QPixmap pixmap(128, 128);
    pixmap.fill(colour);
    return pixmap;
}

TEST(CellPaintingTest, ArtworkCoversItsRoundedRectangleWithoutSeamsAndKeepsItsTransparency)
{
    struct Case {
        const char* name;
        QColor artwork;
        double scale;
        QPointF origin; // points; halves land between device pixels at scale 1
    };
    const Case cases[] = {
        {"opaque at scale 2", QColor(200, 0, 0), 2.0, {10, 10}},
        {"opaque at scale 1 off the pixel grid", QColor(200, 0, 0), 1.0, {10.5, 7.5}},
        {"translucent at scale 2", QColor(200, 0, 0, 128), 2.0, {10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = canvas(QSize(120, 120), c.scale, Qt::blue);
        const QRectF rect(c.origin, QSizeF(80, 80));
        {
            // The inner scope ends the painter before the image is read.
            QPainter painter(&image);
            CellPainting::drawArtwork(painter, rect, solid(c.artwork), 6.0, Qt::transparent);
        }
        const QImage plain = image.convertToFormat(QImage::Format_ARGB32);
        // Down the middle column, from just inside the top edge to just inside the bottom one.
        const int x = static_cast<int>(rect.center().x() * c.scale);
        // The range skips rows that are only partly covered: at scale 1 the rectangle runs from
        // 7.5 to 87.5, and rows 8 to 85 are checked.
        for (int y = static_cast<int>(std::ceil(rect.top() * c.scale)); y < static_cast<int>(rect.bottom() * c.scale) - 1; ++y) {
            const QColor pixel = plain.pixelColor(x, y);
            // Sized for the translucent case: alpha 128 over blue leaves red near 100 and blue
            // near 127. A row painted twice would drop blue to about 64, below the limit of 100
            // used further down.
            ASSERT_GT(pixel.red(), 80) << "row " << y;
            if (c.artwork.alpha() == 255)
                ASSERT_EQ(pixel.blue(), 0) << "row " << y;
            else
                ASSERT_GT(pixel.blue(), 100) << "the backdrop shows through, row " << y;
        }
        // The corner is rounded off: the backdrop shows there.
        const QColor corner = plain.pixelColor(QPointF(rect.topLeft() * c.scale).toPoint());
        EXPECT_GT(corner.blue(), 200);
        EXPECT_LT(corner.red(), 60);
    }
}

TEST(CellPaintingTest, TextIsDrawnInTheColourAskedForAndWrapsAsAsked)
{
    QFont font;
    font.setPixelSize(13);
    const QString text = QStringLiteral("The quick brown fox jumps over the lazy dog again and again");
    const QRectF rect(4, 4, 120, 80);
    // Red comes back after blue with the same text, font and rectangle, so a result reused without
    // regard to colour shows up in either direction.
    for (const QColor colour : {QColor(Qt::red), QColor(Qt::blue), QColor(Qt::red)}) {
        SCOPED_TRACE(colour.name().toStdString());
        QImage image = canvas(QSize(140, 100), 2.0);
        {
            QPainter painter(&image);
            CellPainting::drawElidedText(painter, rect, text, font, colour, Qt::AlignLeft | Qt::AlignTop);
        }
        int inColour = 0;
        int inOther = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // How far the wanted channel leads the other. Full red on white gives 255 and the
                // white background gives 0, so neither the background nor a faintly covered glyph
                // edge is counted.
                const int wanted = colour == Qt::red ? pixel.red() - pixel.blue() : pixel.blue() - pixel.red();
                inColour += wanted > 150 && pixel.green() < 100;
                inOther += wanted < -150 && pixel.green() < 100;
            }
        EXPECT_GT(inColour, 50);
        EXPECT_EQ(inOther, 0) << "a text kept from another colour was drawn";
    }

    QImage image = canvas(QSize(140, 200), 2.0);
    QPainter painter(&image);
    const double line = QFontMetricsF(font).height();
    // The return value is the height taken. The text needs more than three lines at this width, so
    // a limit of 2 really cuts it.
    EXPECT_NEAR(CellPainting::drawWrappedText(painter, rect, text, font, Qt::black, 2), 2 * line, 0.01);
    EXPECT_GT(CellPainting::drawWrappedText(painter, rect, text, font, Qt::black, 0), 3 * line) << "0 lines: no limit";
    EXPECT_EQ(CellPainting::drawWrappedText(painter, rect, QString(), font, Qt::black, 2), 0.0);
    // Under a rotation the glyphs are drawn themselves and still take the same lines.
    painter.translate(70, 100);
    painter.rotate(30);
    // The rectangle is centred on the moved origin, so the text turns about the middle of the
    // canvas. The height returned is still in unrotated units.
    EXPECT_NEAR(CellPainting::drawWrappedText(painter, QRectF(-60, -40, 120, 80), text, font, Qt::black, 2), 2 * line, 0.01);
}

} // namespace
