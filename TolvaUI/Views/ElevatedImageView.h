#pragma once

#include "VeskKitCore/Graphics/Shadow.h"

#include <QImage>
#include <QSizeF>
#include <QWidget>

#include <cstdint>

namespace Tolva {

// The glow laid under raised artwork: a blurred, more saturated copy of the image.
struct Radiosity {
    double radius = 16.0;
    QSizeF offset{0.0, 6.0};
    double opacity = 0.16;
    double saturation = 1.7;
    bool operator==(const Radiosity&) const = default;
};

// Artwork raised above the surface: rounded corners, an optional border, a painted drop shadow and an
// optional glow rendered off the GUI thread. Only the latest request's glow is ever shown. A widget
// cannot draw outside itself, so the view keeps an overhang around the image for shadow and glow;
// owners place it with setImageGeometry().
class ElevatedImageView : public QWidget {
public:
    explicit ElevatedImageView(QWidget* parent = nullptr);

    QImage image() const { return image_; }
    void setImage(const QImage& image);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    void setBorder(double width, const QColor& color);
    const VeskKitCore::Shadow& shadow() const { return shadow_; }
    void setShadow(const VeskKitCore::Shadow& shadow);
    bool usesRadiosity() const { return usesRadiosity_; }
    void setUsesRadiosity(bool uses);
    const Radiosity& radiosity() const { return radiosity_; }
    void setRadiosity(const Radiosity& radiosity);
    bool matchesShadowToRadiosity() const { return matchesShadow_; }
    void setMatchesShadowToRadiosity(bool matches);

    // The shadow actually drawn: the glow's radius and offset with the shadow's opacity while matched.
    VeskKitCore::Shadow effectiveShadow() const;
    // Asks for a new glow; requests of one event-loop pass are rendered once.
    void setNeedsRadiosityImage();
    std::uint64_t radiosityGeneration() const { return generation_; }
    QImage radiosityImage() const { return glow_; }
    // Where the glow is drawn, in the view's coordinates.
    QRectF radiosityRect() const;
    // Room kept around the image for the shadow and the glow.
    QMarginsF overhang() const;
    QRectF imageRect() const;
    // Places the view so that the image takes the rectangle (parent coordinates).
    void setImageGeometry(const QRect& imageRect);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void renderIfNeeded();

    QImage image_;
    double cornerRadius_ = 6.0;
    double borderWidth_ = 0.0;
    QColor borderColor_;
    VeskKitCore::Shadow shadow_;
    bool usesRadiosity_ = false;
    Radiosity radiosity_;
    bool matchesShadow_ = false;
    QImage glow_;
    QSizeF glowSourceSize_;
    std::uint64_t generation_ = 0;
    bool refreshPending_ = false;
    bool refreshQueued_ = false;
};

} // namespace Tolva
