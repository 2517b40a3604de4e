/*
 * Lays out the expanded player and paints its background, backdrop and artwork itself. The
 * controls stand in one column whose stretching slot holds an empty widget; that widget only
 * reserves the room in which paintEvent draws the artwork. Expansion arrives through setMorph,
 * setArtworkScale and setBackdropFraction, which change how things are painted and leave the
 * geometry of the widgets alone. An artwork that is set is kept here and also handed to the
 * backdrop, if there is one.
 */
#include "Tolva/Player/PlayerCard.h"

#include "Tolva/Player/PaintTransformEffect.h"
#include "Tolva/Player/PlayerBackdropView.h"
#include "Tolva/Player/PlayerMaths.h"

#include "TolvaUI/Design/TypeStyles.h"
#include "TolvaUI/Theme/Theme.h"

#include "VeskKitCore/Graphics/TypeStyle.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace Tolva {

PlayerCard::PlayerCard(QWidget* parent)
    : PlayerControlView(parent), artworkSpace_(new QWidget(this)), elapsed_(new QLabel(this)), remaining_(new QLabel(this)),
      timeSlider_(new ProgressSliderBar(this)), timeRow_(new QWidget(this)), sliderEffect_(new PaintTransformEffect(this)),
      elapsedEffect_(new PaintTransformEffect(this)), remainingEffect_(new PaintTransformEffect(this))
{
    setObjectName(QStringLiteral("playerCard"));
    // Tells Qt not to clear the widget before painting. The promise behind it, that every pixel is
    // painted, is kept by the opaque fill at the start of paintEvent.
    setAttribute(Qt::WA_OpaquePaintEvent);
    artworkSpace_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The placeholder would otherwise take the presses on the artwork; this way they reach the
    // card.
    artworkSpace_->setAttribute(Qt::WA_TransparentForMouseEvents);
    titleLabel()->setFont(TypeStyles::semibold17().font());
    timeSlider_->setObjectName(QStringLiteral("timeSlider"));
    timeSlider_->setAccessibleName(VeskKitCore::localizedString(QStringLiteral("Accessibility.PlaybackPosition"), QStringLiteral("PlayerView")));
    timeSlider_->setBarInsets(QMargins(0, 6, 0, 6));
    timeSlider_->setFixedHeight(20);
    for (QLabel* label : {elapsed_, remaining_})
        label->setFont(VeskKitCore::monospacedDigitFont(10, QFont::Bold));
    remaining_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Slider and labels share one row widget, so hiding that widget hides all three together. The
    // slider spans both columns, with one label under each half.
    auto* time = new QGridLayout(timeRow_);
    time->setContentsMargins(0, 0, 0, 0);
    time->setVerticalSpacing(2);
    time->addWidget(timeSlider_, 0, 0, 1, 2);
    time->addWidget(elapsed_, 1, 0);
    time->addWidget(remaining_, 1, 1);

    auto* transport = new QHBoxLayout;
    addTransport(transport, {36, 28, QSize(72, 56)});

    volumeBar()->setFixedHeight(24);
    volumeBar()->setBarInsets(QMargins(0, 8, 0, 8));

    auto* utilities = new QHBoxLayout;
    // Equal stretches before, between and after the buttons spread them evenly over the width.
    utilities->addStretch(1);
    for (PlayerUtilityButton* button : utilityButtons()) {
        button->setPlatterSize(QSizeF(36, 36));
        button->setFixedSize(44, 40);
        utilities->addWidget(button);
        utilities->addStretch(1);
    }
    routeButton()->hide();
    outputDeviceLabel()->hide();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(10);
    // The only entry with a stretch factor: it takes the height the other rows leave over, so a
    // taller card means a larger artwork.
    column->addWidget(artworkSpace_, 1);
    column->addWidget(titleLabel());
    column->addWidget(artistAlbumContainer());
    column->addWidget(timeRow_);
    column->addLayout(transport);
    column->addWidget(volumeContainer());
    column->addLayout(utilities);
    // Keyboard order differs from the order on screen: it starts at the play button and goes on to
    // the sliders before the utility buttons. setTabOrder links two widgets at a time, so the
    // pairs must be set from first to last.
    const std::vector<QWidget*> order{playPauseButton(), previousButton(), nextButton(), timeSlider_, volumeBar(),
                                      menuButton(),      likeButton(),     shuffleButton(), repeatButton()};
    for (std::size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    applyTheme();
    // Comes after applyTheme so that the time slider copies the volume bar's colours as they stand
    // with the theme applied.
    timeSlider_->setColors(volumeBar()->colors());
    timeSlider_->setGraphicsEffect(sliderEffect_);
    elapsed_->setGraphicsEffect(elapsedEffect_);
    remaining_->setGraphicsEffect(remainingEffect_);
    // Gives the stored morph and the three effects their first values, so this has to follow the
    // creation of the slider and labels they work on.
    setMorph(PlayerExpansion::morph(1, width()));
}

void PlayerCard::setMorph(const PlayerExpansion::Morph& morph)
{
    // Stored before anything else, because the transform methods called next read the member and
    // not the argument.
    morph_ = morph;
    sliderEffect_->setPaintTransform(timeSliderPaintTransform());
    elapsedEffect_->setPaintTransform(timeLabelPaintTransform(true));
    remainingEffect_->setPaintTransform(timeLabelPaintTransform(false));
    for (PaintTransformEffect* effect : {elapsedEffect_, remainingEffect_})
        effect->setPaintOpacity(morph.labelAlpha);
}

QTransform PlayerCard::timeSliderPaintTransform() const
{
    // The lift is negated because y grows downwards in Qt. Scaling is about the centre of the
    // slider's current rectangle, so the result is out of date once the slider changes size.
    return PaintTransformEffect::aboutCentre(QRectF(timeSlider_->rect()), morph_.sliderScale, QPointF(0, -morph_.sliderLift));
}

double PlayerCard::timeLabelOpacity() const
{
    return elapsedEffect_->paintOpacity();
}

QTransform PlayerCard::timeLabelPaintTransform(bool elapsed) const
{
    // Each label comes in from the middle: the elapsed one from the right, the remaining one from the left.
    return QTransform::fromTranslate(elapsed ? morph_.labelShift : -morph_.labelShift, 0);
}

QString PlayerCard::volumeSymbolName() const
{
    return PlayerMaths::volumeSymbol(volumeBar()->isEnabledBar(), volumeBar()->currentProgress());
}

void PlayerCard::resizeEvent(QResizeEvent* event)
{
    PlayerControlView::resizeEvent(event);
    // The same morph is applied again because the slider's transform depends on its size.
    setMorph(morph_);
}

void PlayerCard::setBackdrop(PlayerBackdropView* backdrop)
{
    // The view is held through a QPointer and may go away before the card. A new one is given the
    // present artwork here, since setArtwork reaches only the backdrop set at that time.
    backdrop_ = backdrop;
    if (backdrop_)
        backdrop_->setArtwork(artwork_);
    update();
}

void PlayerCard::setBackdropFraction(double fraction)
{
    // A value that is not finite counts as 0, which leaves the backdrop out.
    fraction = PlayerMaths::clampedOr(fraction, 0.0, 0.0, 1.0);
    if (fraction == backdropFraction_)
        return;
    backdropFraction_ = fraction;
    update();
}

QRectF PlayerCard::artworkRect() const
{
    const QRectF space(artworkSpace_->geometry());
    // The artwork is a square on the shorter side, centred in the slot: a slot of 300×400 at scale
    // 0.9 gives a side of 270, with 15 pixels free left and right and 65 above and below.
    const double side = std::min(space.width(), space.height()) * artworkScale_;
    return {space.center().x() - side / 2, space.center().y() - side / 2, side, side};
}

void PlayerCard::setArtworkScale(double scale)
{
    // Past 1 it may reach over the space's edges, never beyond a twelfth.
    scale = PlayerMaths::clampedOr(scale, 1.0, 0.5, 1.1);
    // Compared after clamping, so pulling on from 1.2 to 1.3 stays at 1.1 and causes no further
    // repaint.
    if (scale == artworkScale_)
        return;
    artworkScale_ = scale;
    update();
}

void PlayerCard::setArtwork(const QImage& artwork)
{
    artwork_ = artwork;
    if (backdrop_)
        backdrop_->setArtwork(artwork);
    update();
}

void PlayerCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Opaque: the mini player's row is painted beneath it.
    QColor background = Theme::current().colors.contentBackground;
    background.setAlpha(255);
    painter.fillRect(rect(), background);
    // Without a picture, or at fraction 0, the plain background filled above is what shows.
    if (backdrop_ && !backdrop_->picture().isNull() && backdropFraction_ > 0) {
        // The picture comes with the expansion, under the theme's tint so the controls stay readable.
        const Theme theme = Theme::current();
        // The opacity covers picture and tint alike: at 0.5 both are half as strong and the plain
        // background shows through. It must go back to 1 afterwards, or the artwork would be
        // painted faded as well.
        painter.setOpacity(backdropFraction_);
        backdrop_->paint(painter, rect());
        // The tint is 40 % black on a dark theme and about 50 % white on a light one.
        painter.fillRect(rect(), theme.isDark() ? QColor(0, 0, 0, 102) : QColor(255, 255, 255, 128));
        painter.setOpacity(1);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = artworkRect();
    // The slot can be without any area, for example in a very low window; there is then nothing to
    // draw.
    if (box.isEmpty())
        return;
    // One rounded path serves both cases: it is filled when there is no artwork and clips the
    // picture when there is.
    QPainterPath shape;
    shape.addRoundedRect(box, 10, 10);
    if (artwork_.isNull()) {
        painter.fillPath(shape, Theme::platterColor());
        return;
    }
    painter.setClipPath(shape);
    painter.drawImage(box, artwork_);
}

} // namespace Tolva
