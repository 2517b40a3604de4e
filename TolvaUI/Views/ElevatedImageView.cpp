/*
 * Fits an image into a rounded rectangle inside the widget and surrounds it with shadow, glow and
 * border. Setters store a value and ask for a repaint; changes that affect the glow's look or size
 * also go through setNeedsRadiosityImage(), which defers to renderIfNeeded(). That copies what the
 * worker needs, renders on the queue and hands the result back to the main queue, where
 * paintEvent() picks it up. overhang() sets the margin, and imageRect() derived from it is shared
 * by placement, glow rendering and painting, so they agree on where the image lies.
 */
#include "TolvaUI/Views/ElevatedImageView.h"

#include "TolvaUI/Resources/Glow.h"

#include "VeskKitCore/Dispatch/ConcurrentQueue.h"
#include "VeskKitCore/Dispatch/Dispatch.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace Tolva {

namespace {
// Glows of every raised image render here, a couple at a time, away from the GUI thread.
VeskKitCore::ConcurrentQueue& radiosityRenderQueue()
{
    static VeskKitCore::ConcurrentQueue queue(QStringLiteral("tolva.views.glow"), 2);
    return queue;
}
} // namespace

ElevatedImageView::ElevatedImageView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void ElevatedImageView::setImage(const QImage& image)
{
    image_ = image;
    update();
    // The glow already on screen stays until a new one is delivered.
    setNeedsRadiosityImage();
}

void ElevatedImageView::setCornerRadius(double radius)
{
    cornerRadius_ = radius;
    update();
}

void ElevatedImageView::setBorder(double width, const QColor& color)
{
    borderWidth_ = width;
    borderColor_ = color;
    update();
}

void ElevatedImageView::setShadow(const VeskKitCore::Shadow& shadow)
{
    if (shadow == shadow_)
        return;
    shadow_ = shadow;
    update();
}

void ElevatedImageView::setUsesRadiosity(bool uses)
{
    if (uses == usesRadiosity_)
        return;
    usesRadiosity_ = uses;
    if (!uses)
        glow_ = QImage();
    // Also needed when switching off: it advances the generation, so a render still running cannot
    // put back the glow just cleared.
    setNeedsRadiosityImage();
    update();
}

void ElevatedImageView::setRadiosity(const Radiosity& radiosity)
{
    const Radiosity old = radiosity_;
    radiosity_ = radiosity;
    if (!usesRadiosity_)
        return;
    // Opacity is missing here because paintEvent() applies it, so a repaint is enough. The offset
    // counts because it can change the overhang, and with it the size of the image the glow is
    // made for.
    if (old.radius != radiosity.radius || old.saturation != radiosity.saturation || old.offset != radiosity.offset)
        setNeedsRadiosityImage();
    update();
}

void ElevatedImageView::setMatchesShadowToRadiosity(bool matches)
{
    matchesShadow_ = matches;
    update();
}

VeskKitCore::Shadow ElevatedImageView::effectiveShadow() const
{
    // While matched, the colour is black whatever colour shadow_ has.
    if (usesRadiosity_ && matchesShadow_)
        return VeskKitCore::Shadow(radiosity_.radius, radiosity_.offset, shadow_.opacity, Qt::black);
    return shadow_;
}

void ElevatedImageView::setNeedsRadiosityImage()
{
    // Advanced even while radiosity is off or a refresh is queued, so that renders already under
    // way become stale at once.
    ++generation_;
    refreshPending_ = true;
    if (!usesRadiosity_ || refreshQueued_)
        return;
    // Three setters called in a row start one timer, and the render then sees the values of the
    // last one.
    refreshQueued_ = true;
    QPointer<ElevatedImageView> weak(this);
    QTimer::singleShot(0, this, [weak] {
        if (!weak)
            return;
        // Cleared before rendering, so that a request made from here on queues its own pass.
        weak->refreshQueued_ = false;
        weak->renderIfNeeded();
    });
}

void ElevatedImageView::renderIfNeeded()
{
    // Leaving here keeps the request pending; a new image, a resize or switching radiosity on
    // queues another try.
    if (!usesRadiosity_ || !refreshPending_ || image_.isNull() || size().isEmpty())
        return;
    refreshPending_ = false;
    // Everything the worker reads is copied on the GUI thread. The weak pointer only travels
    // through it and is dereferenced back on the main queue.
    const QImage image = image_;
    const QSize size = imageRect().size().toSize();
    if (size.isEmpty())
        return;
    // Renders can finish out of order: if request 6 is delivered before request 5, the late 5 no
    // longer matches generation_ and cannot overwrite the newer glow.
    const std::uint64_t generation = generation_;
    const Radiosity glow = radiosity_;
    const double scale = devicePixelRatioF();
    QPointer<ElevatedImageView> weak(this);
    radiosityRenderQueue().async([image, size, generation, glow, scale, weak] {
        QImage result = Glow::radiosity(image, size, glow.radius, glow.saturation, scale);
        VeskKitCore::onMainQueue([weak, result, size, generation] {
            // A result overtaken by a newer request is dropped.
            if (!weak || weak->generation_ != generation)
                return;
            weak->glow_ = result;
            weak->glowSourceSize_ = size;
            weak->update();
        });
    });
}

void ElevatedImageView::resizeEvent(QResizeEvent*)
{
    setNeedsRadiosityImage();
}

QMarginsF ElevatedImageView::overhang() const
{
    // The default radiosity needs 16 + max(0, 6) = 22 points. The larger of glow and shadow wins,
    // and all four sides get the same room, so the image stays centred.
    const double glow = usesRadiosity_ ? radiosity_.radius + std::max(std::abs(radiosity_.offset.width()), std::abs(radiosity_.offset.height())) : 0.0;
    const VeskKitCore::Shadow shadow = effectiveShadow();
    const double drop = shadow.radius + std::max(std::abs(shadow.offset.width()), std::abs(shadow.offset.height()));
    const double side = std::ceil(std::max(glow, drop));
    return QMarginsF(side, side, side, side);
}

QRectF ElevatedImageView::imageRect() const
{
    return QRectF(rect()).marginsRemoved(overhang());
}

void ElevatedImageView::setImageGeometry(const QRect& rect)
{
    // The overhang is rounded up to whole points, so the image lands exactly on the given
    // rectangle. It is read only now: after a change of shadow or radiosity that alters it, the
    // owner has to place the view again.
    setGeometry(QRectF(rect).marginsAdded(overhang()).toAlignedRect());
}

QRectF ElevatedImageView::radiosityRect() const
{
    const double r = radiosity_.radius;
    const QRectF bounds = imageRect();
    // With the default radiosity and a 200 by 200 view whose overhang is 22, the image starts at
    // 22, 22 and is 156 wide; the glow starts at 6, 12 and is 188 wide, ending exactly at the
    // bottom edge.
    return QRectF(bounds.left() - r + radiosity_.offset.width(), bounds.top() - r + radiosity_.offset.height(),
                  bounds.width() + 2 * r, bounds.height() + 2 * r);
}

void ElevatedImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds = imageRect();
    if (usesRadiosity_ && !glow_.isNull()) {
        painter.setOpacity(radiosity_.opacity);
        // The glow may still be one made for an earlier size; it is stretched to the current
        // rectangle.
        painter.drawImage(radiosityRect(), glow_);
        painter.setOpacity(1.0);
    }
    const VeskKitCore::Shadow shadow = effectiveShadow();
    if (shadow.isVisible()) {
        painter.setPen(Qt::NoPen);
        const int steps = 4;
        // The soft edge is imitated by four stacked shapes, largest first, each with a quarter of
        // the alpha. A radius of 16 grows them by 8, 6, 4 and 2 points, so the shadow is densest
        // where all overlap.
        for (int i = steps; i >= 1; --i) {
            QColor color = shadow.effectiveColor();
            color.setAlphaF(color.alphaF() / steps);
            painter.setBrush(color);
            const double grow = shadow.radius * i / steps / 2.0;
            painter.drawRoundedRect(bounds.translated(shadow.offset.width(), shadow.offset.height()).adjusted(-grow, -grow, grow, grow),
                                    cornerRadius_ + grow, cornerRadius_ + grow);
        }
    }
    QPainterPath clip;
    clip.addRoundedRect(bounds, cornerRadius_, cornerRadius_);
    painter.setClipPath(clip);
    if (!image_.isNull()) {
        const QSizeF source = image_.deviceIndependentSize();
        // The larger factor fills the bounds and the clip cuts the excess: a 400 by 200 image in
        // 100 by 100 bounds is drawn 200 by 100, losing 50 points left and right.
        const double factor = std::max(bounds.width() / source.width(), bounds.height() / source.height());
        const QSizeF drawn = source * factor;
        painter.drawImage(QRectF(bounds.center().x() - drawn.width() / 2, bounds.center().y() - drawn.height() / 2,
                                 drawn.width(), drawn.height()), image_);
    }
    painter.setClipping(false);
    if (borderWidth_ > 0 && borderColor_.alpha() > 0) {
        painter.setPen(QPen(borderColor_, borderWidth_));
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so moving in by half the width keeps the whole stroke
        // inside the image bounds.
        painter.drawRoundedRect(bounds.adjusted(borderWidth_ / 2, borderWidth_ / 2, -borderWidth_ / 2, -borderWidth_ / 2),
                                cornerRadius_, cornerRadius_);
    }
}

} // namespace Tolva
