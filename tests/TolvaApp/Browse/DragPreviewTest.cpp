// The drag card keeps its size at the screen's ratio and shows a count badge only for several rows.
#include "Tolva/Browse/DragPreview.h"

#include "TolvaUI/Theme/Theme.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;

// How many pixels of a column band differ from the card's background.
int markedPixels(const QImage& image, int fromX, int toX)
{
    const QRgb background = image.pixel(image.width() / 2, 3);
    int marked = 0;
    for (int x = fromX; x < toX; ++x)
        for (int y = 8; y < image.height() - 8; ++y)
            marked += image.pixel(x, y) != background ? 1 : 0;
    return marked;
}

TEST(DragPreviewTest, TheCardHasItsSizeAtTheScreensRatioAndABadgeOnlyForSeveralRows)
{
    Theme::setCurrent(Theme::BuiltIn::lightGray());
    const struct {
        qreal ratio;
        QSize pixels;
    } ratios[] = {{1.0, {340, 64}}, {2.0, {680, 128}}, {0.0, {340, 64}}};
    for (const auto& ratio : ratios)
        EXPECT_EQ(DragPreview::make(QStringLiteral("Blue Monday"), QStringLiteral("New Order"), 1, ratio.ratio).size(), ratio.pixels) << ratio.ratio;

    const QImage one = DragPreview::make(QStringLiteral("Blue Monday"), QStringLiteral("New Order"), 1, 1.0).toImage();
    const QImage three = DragPreview::make(QStringLiteral("Blue Monday"), QStringLiteral("New Order"), 3, 1.0).toImage();
    EXPECT_GT(markedPixels(one, 14, 80), 0); // the title is drawn
    EXPECT_EQ(markedPixels(one, 290, 326), 0);
    EXPECT_GT(markedPixels(three, 290, 326), 100); // the count's badge
}

} // namespace
