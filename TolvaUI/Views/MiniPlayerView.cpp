/*
 * Lays out the artwork, two scrolling text lines and two buttons, and draws the icons and the
 * rounded artwork itself. Colours are baked into the icon pixmaps, so themeDidChange() redraws
 * them, using the remembered playing state for the play/pause button. Fonts follow a separate
 * path: applyTypeStyles() runs at construction and again when the content size category changes.
 * Button clicks are not connected here.
 */
#include "TolvaUI/Views/MiniPlayerView.h"

#include "TolvaUI/Design/DesignConstants.h"
#include "TolvaUI/Design/TypeStyles.h"
#include "TolvaUI/Views/MarqueeLabel.h"

#include "VeskKitCore/Text/LocalizedStrings.h"
#include "VeskKitCoreUI/ContentSizeCategory.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace Tolva {

namespace {
constexpr int artworkSide = 48;

enum class Glyph { play, pause, next };

// The transport glyphs, drawn so they look the same on every desktop.
QIcon glyph(Glyph kind, const QColor& colour)
{
    // 40 pixels at ratio 2 give a 20 by 20 drawing space, the same as the icon size set on the
    // buttons; the shapes below use those coordinates.
    QPixmap canvas(QSize(40, 40));
    canvas.setDevicePixelRatio(2.0);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // Points right, with its tip at half height: y runs from 4 to 16 and the tip is at 10.
    const auto triangle = [&painter](double left, double width) {
        painter.drawPolygon(QPolygonF{{left, 4}, {left + width, 10}, {left, 16}});
    };
    switch (kind) {
    case Glyph::play:
        triangle(5, 11);
        break;
    case Glyph::pause:
        // The bars span 5 to 8.5 and 11.5 to 15, which is symmetric about the middle at 10.
        painter.drawRoundedRect(QRectF(5, 4, 3.5, 12), 1, 1);
        painter.drawRoundedRect(QRectF(11.5, 4, 3.5, 12), 1, 1);
        break;
    case Glyph::next:
        // The first triangle spans 2 to 10 and the second 10 to 18, so the tip of one touches the
        // base of the other.
        triangle(2, 8);
        triangle(10, 8);
        break;
    }
    return QIcon(canvas);
}
} // namespace

MiniPlayerView::MiniPlayerView(QWidget* parent)
    : QWidget(parent), artwork_(new QLabel(this)), title_(new MarqueeLabel(this)), subtitle_(new MarqueeLabel(this)),
      playPause_(new QToolButton(this)), second_(new QToolButton(this))
{
    setObjectName(QStringLiteral("miniPlayer"));
    for (MarqueeLabel* label : {title_, subtitle_}) {
        label->setScrollRate(scrollRate);
        followReduceMotion(label);
    }
    artwork_->setFixedSize(artworkSide, artworkSide);
    artwork_->setAccessibleName(QString()); // decoration only
    for (QToolButton* button : {playPause_, second_}) {
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::StrongFocus);
        button->setIconSize({20, 20});
    }
    playPause_->setObjectName(QStringLiteral("miniPlayPause"));
    second_->setObjectName(QStringLiteral("miniNext"));
    // This name is set once, while the play/pause button gets its name with each change of state.
    second_->setAccessibleName(VeskKitCore::localizedString(QStringLiteral("Next"), QStringLiteral("PlayerView")));
    second_->setToolTip(second_->accessibleName());
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The equal stretches above and below keep the two lines together at mid height.
    texts->addStretch(1);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    texts->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(10);
    layout->addWidget(artwork_);
    // The stretch factor hands spare width to the texts, leaving the buttons at the far end.
    layout->addLayout(texts, 1);
    layout->addWidget(playPause_);
    layout->addWidget(second_);
    // An empty image selects the placeholder, so the bar has a picture before its owner supplies
    // one.
    setArtwork({});
    applyTypeStyles();
    contentSizeObservation_ = VeskKitCore::observeContentSizeCategory(this, [this] { applyTypeStyles(); });
    updatePlayPauseButton(false);
    themeDidChange();
}

void MiniPlayerView::setArtwork(const QImage& image)
{
    const QImage source = image.isNull() ? Placeholders::artwork() : image;
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels, 72 by 72 at ratio 1.5, and then drawn in points, so the artwork
    // stays sharp on dense screens.
    QPixmap rounded(QSize(artworkSide, artworkSide) * ratio);
    rounded.setDevicePixelRatio(ratio);
    rounded.fill(Qt::transparent);
    QPainter painter(&rounded);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // The radius comes to 14 * 48 / 60 = 11.2 points.
    QPainterPath clip;
    // Scaled from the 60-point artwork the radius is drawn for.
    clip.addRoundedRect(QRectF(0, 0, artworkSide, artworkSide), artworkCornerRadius * artworkSide / 60.0,
                        artworkCornerRadius * artworkSide / 60.0);
    painter.setClipPath(clip);
    // The source is fitted to the square without regard to its proportions, so only a square one
    // keeps its shape.
    painter.drawImage(QRectF(0, 0, artworkSide, artworkSide), source);
    // The painter has to let go of the pixmap before the label receives it.
    painter.end();
    artwork_->setPixmap(rounded);
}

void MiniPlayerView::updatePlayPauseButton(bool isPlaying)
{
    isPlaying_ = isPlaying;
    const Theme theme = Theme::current();
    // Icon and name tell what a click would do, not the current state: pause while playing, play
    // otherwise.
    playPause_->setIcon(glyph(isPlaying ? Glyph::pause : Glyph::play, theme.colors.text.primary));
    playPause_->setAccessibleName(
        VeskKitCore::localizedString(isPlaying ? QStringLiteral("Pause") : QStringLiteral("Play"), QStringLiteral("PlayerView")));
    playPause_->setToolTip(playPause_->accessibleName());
}

void MiniPlayerView::themeDidChange()
{
    const Theme theme = Theme::current();
    title_->setTextColor(theme.colors.text.primary);
    subtitle_->setTextColor(theme.colors.text.tertiary);
    second_->setIcon(glyph(Glyph::next, theme.colors.text.primary));
    updatePlayPauseButton(isPlaying_);
}

void MiniPlayerView::applyTypeStyles()
{
    title_->setFont(TypeStyles::regular13().font());
    subtitle_->setFont(TypeStyles::regular11().font());
}

} // namespace Tolva
