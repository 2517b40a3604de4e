/*
 * Draws a blurred rounded rectangle into an image and shows it in a mouse-transparent widget kept
 * just under the bar. An event filter on the bar calls follow(), which moves the widget, and
 * painting then reuses the cached image until the bar's size or the pixel ratio changes.
 */
#include "Tolva/Window/FloatingBarShadow.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Tolva {

namespace {

// One pass of a box blur along rows (or columns) of the alpha channel.
void boxBlur(std::vector<float>& alpha, int width, int height, int reach, bool rows)
{
    if (reach <= 0)
        return;
    // Results go to a second buffer because the sum still has to subtract the unblurred values it
    // added earlier.
    std::vector<float> out(alpha.size());
    const int lines = rows ? height : width;
    const int length = rows ? width : height;
    const auto at = [&](int line, int i) -> std::size_t {
        return rows ? static_cast<std::size_t>(line) * width + i : static_cast<std::size_t>(i) * width + line;
    };
    const float span = static_cast<float>(2 * reach + 1);
    for (int line = 0; line < lines; ++line) {
        float sum = 0;
        // Pixels outside the image count as transparent but the divisor stays the full span, so
        // the shadow fades towards the borders.
        for (int i = -reach; i <= reach; ++i)
            sum += (i >= 0 && i < length) ? alpha[at(line, i)] : 0.f;
        for (int i = 0; i < length; ++i) {
            out[at(line, i)] = sum / span;
            const int leaving = i - reach;
            const int entering = i + reach + 1;
            if (leaving >= 0)
                sum -= alpha[at(line, leaving)];
            if (entering < length)
                sum += alpha[at(line, entering)];
        }
    }
    alpha.swap(out);
}

} // namespace

QMargins FloatingBarShadow::barMargins(bool desktop, int bottomSafeInset)
{
    const int margin = (bottomSafeInset > 0 || desktop) ? 10 : 5;
    // On the desktop with no inset this gives 10 at the sides and below; with an inset of 20 the
    // sides stay 10 and the bottom is 0. Off the desktop with no inset it is 5 and 0.
    const int bottom = desktop && bottomSafeInset == 0 ? margin : 0;
    return {margin, 0, margin, bottom};
}

QImage FloatingBarShadow::image(const QSize& barSize, double scale)
{
    if (barSize.isEmpty())
        return {};
    // In device pixels: a 400 by 60 bar at scale 1 gets a pad of 14 and an image of 428 by 88.
    const int pad = static_cast<int>(std::ceil(radius * scale));
    const int width = static_cast<int>(std::ceil(barSize.width() * scale)) + 2 * pad;
    const int height = static_cast<int>(std::ceil(barSize.height() * scale)) + 2 * pad;
    QImage shape(width, height, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixels are read back.
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(pad, pad, barSize.width() * scale, barSize.height() * scale), cornerRadius * scale, cornerRadius * scale);
        painter.fillPath(path, Qt::black);
    }
    std::vector<float> alpha(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(shape.constScanLine(y));
        for (int x = 0; x < width; ++x)
            alpha[static_cast<std::size_t>(y) * width + x] = qAlpha(line[x]) / 255.f;
    }
    // Three box passes each way come close to the Gaussian the radius stands for.
    const int reach = std::max(1, static_cast<int>(std::lround(radius * scale / 3)));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(alpha, width, height, reach, true);
        boxBlur(alpha, width, height, reach, false);
    }
    // Black has zero colour channels at any alpha, so these pixels are valid premultiplied values
    // as written.
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgba(0, 0, 0, static_cast<int>(std::lround(alpha[static_cast<std::size_t>(y) * width + x] * opacity * 255)));
    }
    result.setDevicePixelRatio(scale);
    return result;
}

FloatingBarShadow::FloatingBarShadow(QWidget* bar, QWidget* parent) : QWidget(parent), bar_(bar)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    if (bar_)
        bar_->installEventFilter(this);
}

void FloatingBarShadow::follow()
{
    if (!bar_ || !bar_->isVisible()) {
        hide();
        return;
    }
    const int pad = static_cast<int>(std::ceil(radius));
    // The bar's geometry is in its parent's coordinates, and stacking under it works among
    // siblings, so both widgets need the same parent. A bar at (10, 500) puts the shadow at (-4,
    // 496).
    QRect around = bar_->geometry().adjusted(-pad, -pad, pad, pad);
    around.translate(offset.toPoint());
    setGeometry(around);
    show();
    stackUnder(bar_);
}

bool FloatingBarShadow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == bar_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show
                            || event->type() == QEvent::Hide))
        follow();
    return QWidget::eventFilter(watched, event);
}

void FloatingBarShadow::paintEvent(QPaintEvent*)
{
    if (!bar_)
        return;
    const double scale = devicePixelRatioF();
    // The ratio can change without a resize, for example on a move to another screen, so it is
    // compared as well as the size.
    if (image_.isNull() || image_.devicePixelRatio() != scale || imageFor_ != bar_->size()) {
        imageFor_ = bar_->size();
        image_ = image(imageFor_, scale);
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), image_);
}

} // namespace Tolva
