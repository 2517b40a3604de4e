#pragma once

#include "VeskKitCore/Graphics/ScreenScale.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

namespace ImageTestSupport {

inline QImage filled(int width, int height, const QColor& color, double ratio = 1.0)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    image.setDevicePixelRatio(ratio);
    return image;
}

// Pins the main screen's scale for the test, so pixel sizes do not depend on the machine.
template <int Scale>
class PinnedScreenScale : public ::testing::Test {
protected:
    void SetUp() override { VeskKitCore::setMainScreenScaleOverride(double(Scale)); }
    void TearDown() override { VeskKitCore::setMainScreenScaleOverride(std::nullopt); }
};

} // namespace ImageTestSupport
