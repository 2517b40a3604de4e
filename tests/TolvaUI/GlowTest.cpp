// A tinted glow on its own background colour leaves no rings.
#include "TolvaUI/Resources/Glow.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Drawn as the cover flow draws it, one shadow a tile with the tiles overlapping, in the background's
// own colour, the shadow leaves that background as it was: 8-bit blending must not darken it in rings.
TEST(GlowTest, TheTintedShadowOnItsOwnColourLeavesNoRings)
{
    for (const QColor background : {QColor(0x1C, 0x1C, 0x1E), QColor(0x1E, 0x1E, 0x1E), QColor(0x00, 0x00, 0x00)}) {
        SCOPED_TRACE(background.name().toStdString());
        const QImage shadow = Tolva::Glow::tintedCoverFlowShadow(6.0, background, 0.7);
        ASSERT_FALSE(shadow.isNull());
        QImage canvas(700, 700, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(background);
        {
            QPainter painter(&canvas);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.setRenderHint(QPainter::Antialiasing);
            for (int tile = 0; tile < 5; ++tile)
                painter.drawImage(QRectF(20, 10 + 15 * tile, 660, 600), shadow);
        }
        int off = 0;
        for (int y = 0; y < canvas.height(); y += 3)
            for (int x = 0; x < canvas.width(); x += 3) {
                const QColor pixel = canvas.pixelColor(x, y);
                if (std::abs(pixel.red() - background.red()) > 1 || std::abs(pixel.green() - background.green()) > 1
                    || std::abs(pixel.blue() - background.blue()) > 1)
                    ++off;
            }
        EXPECT_EQ(off, 0);
    }
}

} // namespace
