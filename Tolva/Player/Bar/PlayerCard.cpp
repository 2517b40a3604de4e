/*
 * Lays out the expanded player as a column of controls and paints the artwork, its shadow and the
 * background itself. Three inputs drive its look: setMorph moves and fades the title block and
 * time row through paint effects, setExpansionProgress changes the glass tint, and
 * setBackdropFraction fades in the backdrop. None of them changes the layout; only a resize or the
 * two stored preferences do. The morph is kept in morph_ and applied again when sizes or positions
 * change, because its transforms are worked out from widget frames.
 */
#include "Tolva/Player/Bar/PlayerCard.h"

#include "Tolva/Player/FullScreen/ArtworkPinch.h"
#include "Tolva/Player/FullScreen/PaintTransformEffect.h"
#include "Tolva/Player/FullScreen/PlayerBackdropView.h"
#include "Tolva/Player/PlayerMaths.h"

#include "TolvaUI/Design/DesignConstants.h"
#include "TolvaUI/Design/TypeStyles.h"
#include "TolvaUI/Theme/Theme.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Defaults/DefaultsEvents.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Graphics/TypeStyle.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace Tolva {

PlayerCard::PlayerCard(QWidget* parent)
    : PlayerControlView(parent), artworkSpace_(new QWidget(this)), elapsed_(new QLabel(this)), remaining_(new QLabel(this)),
      timeSlider_(new ProgressSliderBar(this)), timeRow_(new QWidget(this)), songInfo_(new QWidget(this)),
      transportView_(new QWidget(this)), utilityRow_(new QWidget(this)), topStack_(new QVBoxLayout),
      bottomStack_(new QVBoxLayout), sliderEffect_(new PaintTransformEffect(this)),
      elapsedEffect_(new PaintTransformEffect(this)), remainingEffect_(new PaintTransformEffect(this)),
      titleEffect_(new PaintTransformEffect(this)), artistAlbumEffect_(new PaintTransformEffect(this)),
      pinch_(new ArtworkPinch(this, [this] { return artworkRect(); }, [this] { update(); }))
{
    setObjectName(QStringLiteral("playerCard"));
    // Qt then clears nothing before a paint, so paintEvent has to cover the whole rectangle with
    // an opaque colour.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // An empty widget that only reserves room: the card paints the artwork within its frame. It
    // takes the column's stretch, and lets mouse events through to the card.
    artworkSpace_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    artworkSpace_->setAttribute(Qt::WA_TransparentForMouseEvents);
    titleLabel()->setFont(TypeStyles::semibold17().font());
    timeSlider_->setObjectName(QStringLiteral("timeSlider"));
    timeSlider_->setAccessibleName(VeskKitCore::localizedString(QStringLiteral("Accessibility.PlaybackPosition"), QStringLiteral("PlayerView")));
    timeSlider_->setBarInsets(QMargins(0, 6, 0, 6));
    timeSlider_->setFixedHeight(20);
    for (QLabel* label : {elapsed_, remaining_})
        label->setFont(VeskKitCore::monospacedDigitFont(10, QFont::Bold));
    remaining_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* time = new QGridLayout(timeRow_);
    time->setContentsMargins(0, 0, 0, 0);
    time->setVerticalSpacing(2);
    // The slider spans both columns, with the elapsed and remaining labels sharing the row below.
    time->addWidget(timeSlider_, 0, 0, 1, 2);
    time->addWidget(elapsed_, 1, 0);
    time->addWidget(remaining_, 1, 1);

    auto* transport = new QHBoxLayout(transportView_);
    transport->setContentsMargins(0, 0, 0, 0);
    addTransport(transport, {36, 28, QSize(72, 56)});

    volumeBar()->setFixedHeight(24);
    volumeBar()->setBarInsets(QMargins(0, 8, 0, 8));

    auto* utilities = new QHBoxLayout(utilityRow_);
    utilities->setContentsMargins(0, 0, 0, 0);
    // Equal stretches before, between and after the buttons spread them evenly over the row.
    utilities->addStretch(1);
    for (PlayerUtilityButton* button : utilityButtons()) {
        button->setPlatterSize(QSizeF(36, 36));
        button->setFixedSize(44, 40);
        utilities->addWidget(button);
        utilities->addStretch(1);
    }
    outputDeviceLabel()->hide();

    auto* songInfo = new QVBoxLayout(songInfo_);
    songInfo->setContentsMargins(0, 0, 0, 0);
    songInfo->setSpacing(2);
    songInfo->addWidget(titleLabel());
    songInfo->addWidget(artistAlbumContainer());
    topStack_->setContentsMargins(0, 0, 0, 0);
    topStack_->setSpacing(10);
    topStack_->addWidget(songInfo_);
    topStack_->addWidget(timeRow_);
    bottomStack_->setContentsMargins(0, 0, 0, 0);
    bottomStack_->setSpacing(10);
    bottomStack_->addWidget(utilityRow_);
    bottomStack_->addStretch(0);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(10);
    column->addWidget(artworkSpace_, 1);
    column->addLayout(topStack_);
    column->addLayout(bottomStack_);
    // The transport and volume rows are in neither stack until this call puts them there, so it
    // has to follow the building of both stacks.
    updateControlPlacement();
    updateLikeButtonPreference();
    VeskKitCore::DefaultsEvents::follow(this, {DefaultsKey::compactPlayerGravity(), DefaultsKey::compactPlayerLikeButton()},
                                        [this](const VeskKitCore::Defaults::Key& key) {
                                            // Only two keys are followed, so the other branch can
                                            // only mean the like button's.
                                            if (key == DefaultsKey::compactPlayerGravity())
                                                updateControlPlacement();
                                            else
                                                updateLikeButtonPreference();
                                        });
    const std::vector<QWidget*> order{playPauseButton(), previousButton(), nextButton(),   timeSlider_, volumeBar(),
                                      menuButton(),      routeButton(),    likeButton(),   shuffleButton(), repeatButton()};
    // Each call places the second widget right after the first, so the pairs have to run in order
    // to form one chain.
    for (std::size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    applyTheme();
    // Copied after applyTheme, so that the slider takes the volume bar's colours as they stand
    // with the theme applied.
    timeSlider_->setColors(volumeBar()->colors());
    // A widget has one graphics effect at a time and owns it, so each moving part gets its own.
    timeSlider_->setGraphicsEffect(sliderEffect_);
    elapsed_->setGraphicsEffect(elapsedEffect_);
    remaining_->setGraphicsEffect(remainingEffect_);
    titleLabel()->setGraphicsEffect(titleEffect_);
    artistAlbumContainer()->setGraphicsEffect(artistAlbumEffect_);
    titleLabel()->installEventFilter(this);
    artistAlbumContainer()->installEventFilter(this);
    // Gives morph_ and all five effects their first values; the effects must be in place by then.
    setMorph(PlayerExpansion::morph(1, width()));
}

void PlayerCard::setMorph(const PlayerExpansion::Morph& morph)
{
    // Stored first, because the transform helpers called below read morph_ and not the argument.
    morph_ = morph;
    sliderEffect_->setPaintTransform(timeSliderPaintTransform());
    elapsedEffect_->setPaintTransform(timeLabelPaintTransform(true));
    remainingEffect_->setPaintTransform(timeLabelPaintTransform(false));
    for (PaintTransformEffect* effect : {elapsedEffect_, remainingEffect_})
        effect->setPaintOpacity(morph.labelAlpha);
    applySongInfoMorph();
}

QTransform PlayerCard::songInfoPaintTransform(const QWidget* part) const
{
    // The block's transform, seen from one of its parts: effects do not nest, so each part carries it.
    const QPointF leftMiddle(0, 0.5);
    const QTransform block = PaintTransformEffect::anchored(QRectF(songInfo_->rect()), morph_.songInfoScale, morph_.songInfoShift, leftMiddle);
    const QPointF at = part->pos();
    // Qt applies the left factor first. For a part at (0, 24) the first step turns its own origin
    // into (0, 24) of the block, the block's transform acts there, and the last step takes the 24
    // off again.
    return QTransform::fromTranslate(at.x(), at.y()) * block * QTransform::fromTranslate(-at.x(), -at.y());
}

void PlayerCard::applySongInfoMorph()
{
    const QPointF leftMiddle(0, 0.5);
    titleEffect_->setPaintTransform(songInfoPaintTransform(titleLabel()));
    const double shrink = morph_.artistAlbumScale;
    // The artist and album line first shrinks and shifts within its own frame, then goes through
    // the block's transform like the title. The order matters, as the two transforms have
    // different anchors.
    artistAlbumEffect_->setPaintTransform(
        PaintTransformEffect::anchored(QRectF(artistAlbumContainer()->rect()), QSizeF(shrink, shrink), morph_.artistAlbumShift, leftMiddle)
        * songInfoPaintTransform(artistAlbumContainer()));
    for (PaintTransformEffect* effect : {titleEffect_, artistAlbumEffect_})
        effect->setPaintOpacity(morph_.songInfoAlpha);
}

bool PlayerCard::eventFilter(QObject* watched, QEvent* event)
{
    // The parts of the title block are placed by its layout after the card's own resize.
    if ((watched == titleLabel() || watched == artistAlbumContainer())
        && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        applySongInfoMorph();
    // Handled or not, the event goes on to the base filter, so the labels still get their moves
    // and resizes unless the base holds them back.
    return PlayerControlView::eventFilter(watched, event);
}

QTransform PlayerCard::timeSliderPaintTransform() const
{
    // The lift is negated because y grows downwards: a positive one raises the slider.
    return PaintTransformEffect::aboutCentre(QRectF(timeSlider_->rect()), morph_.sliderScale, QPointF(0, -morph_.sliderLift));
}

double PlayerCard::timeLabelOpacity() const
{
    // Either label would do, as setMorph gives both the same opacity.
    return elapsedEffect_->paintOpacity();
}

QTransform PlayerCard::timeLabelPaintTransform(bool elapsed) const
{
    // Each label comes in from the middle: the elapsed one from the right, the remaining one from the left.
    return QTransform::fromTranslate(elapsed ? morph_.labelShift : -morph_.labelShift, 0);
}

QString PlayerCard::volumeSymbolName() const
{
    // With the like button in its place, the volume row stands for the route button.
    if (likeButtonReplacesRoute_)
        return QStringLiteral("hifispeaker");
    return PlayerMaths::volumeSymbol(volumeBar()->isEnabledBar(), volumeBar()->currentProgress());
}

// Any value but 1 and 2 gets the default placement. A negative volume index stands for the end of
// the stack, which updateControlPlacement works out.
PlayerCard::ControlPlacement PlayerCard::controlPlacement(qint64 gravity)
{
    switch (gravity) {
    case 1:
        return {1, 2};
    case 2:
        return {2, -1};
    default:
        return {0, 0};
    }
}

void PlayerCard::updateControlPlacement()
{
    const ControlPlacement placed = controlPlacement(VeskKitCore::Defaults::integerFor(DefaultsKey::compactPlayerGravity()));
    // Inserting a widget already in the stack moves it.
    topStack_->removeWidget(transportView_);
    // With the transport row taken out, the top stack holds the title block and the time row:
    // index 0 puts it above the title, 1 between the two and 2 below the time. The count is read
    // after the removal, so the limit does not include the row itself.
    topStack_->insertWidget(std::min(placed.transportIndex, topStack_->count()), transportView_);
    bottomStack_->removeWidget(volumeContainer());
    // The bottom stack holds the utility row and a stretch. Index 0 puts the volume above the
    // buttons, while 2 or a negative index puts it after the stretch, at the foot of the card.
    const int volumeIndex = placed.volumeIndex < 0 ? bottomStack_->count() : std::min(placed.volumeIndex, bottomStack_->count());
    bottomStack_->insertWidget(volumeIndex, volumeContainer());
}

// Shows either the route button or the like button, never both. With the like button shown, the
// volume bar accepts taps in the route button's stead. The flag is set before volumeBarDidUpdate
// because volumeSymbolName depends on it.
void PlayerCard::updateLikeButtonPreference()
{
    likeButtonReplacesRoute_ = VeskKitCore::Defaults::boolFor(DefaultsKey::compactPlayerLikeButton());
    routeButton()->setHidden(likeButtonReplacesRoute_);
    likeButton()->setHidden(!likeButtonReplacesRoute_);
    volumeBar()->setTapEnabled(likeButtonReplacesRoute_);
    volumeBarDidUpdate();
}

void PlayerCard::setExpansionProgress(double progress)
{
    progress = PlayerMaths::clampedOr(progress, 1.0, 0.0, 1.0);
    // An unchanged value is dropped, so repeated calls during an animation cost no repaint.
    if (progress == expansionProgress_)
        return;
    expansionProgress_ = progress;
    update();
}

// Takes the height of the whole window but the width of the card. A window 800 high gives 5; one
// 900 high gives 10 with a card 400 wide and 15 with one 430 wide. The limits themselves, 812 and
// 420, give 10.
int PlayerCard::rowSpacing(double windowHeight, double width)
{
    // Roomier on a tall window, and more so on a wide one; tight on a short one.
    if (windowHeight < 812)
        return 5;
    return width > 420 ? 15 : 10;
}

void PlayerCard::resizeEvent(QResizeEvent* event)
{
    PlayerControlView::resizeEvent(event);
    const int spacing = rowSpacing(window()->height(), width());
    // Setting a spacing invalidates the layout, so it is done only when the value differs.
    if (spacing != topStack_->spacing()) {
        layout()->setSpacing(spacing - 5);
        for (QBoxLayout* stack : {topStack_, bottomStack_})
            stack->setSpacing(spacing);
    }
    // The morph is the same, but its transforms are anchored to widget frames that the resize may
    // have changed.
    setMorph(morph_);
}

// A new backdrop gets the current artwork at once, so it does not matter whether the artwork or
// the backdrop is set first. Null takes the backdrop away.
void PlayerCard::setBackdrop(PlayerBackdropView* backdrop)
{
    backdrop_ = backdrop;
    if (backdrop_)
        backdrop_->setArtwork(artwork_);
    update();
}

void PlayerCard::setBackdropFraction(double fraction)
{
    fraction = PlayerMaths::clampedOr(fraction, 0.0, 0.0, 1.0);
    // At 0 paintEvent leaves the backdrop out altogether.
    if (fraction == backdropFraction_)
        return;
    backdropFraction_ = fraction;
    update();
}

QRectF PlayerCard::fittedArtwork(const QRectF& space, const QSize& image, double scale)
{
    // The artwork keeps its own shape; without a usable size it is square.
    const double ratio = image.width() > 0 && image.height() > 0 ? double(image.width()) / image.height() : 1.0;
    // Fits by width first, then by height if that is too tall. In a space of 300 by 200, an image
    // of 400 by 200 becomes 300 by 150, while a square one would be 300 high and so becomes 200 by
    // 200.
    double width = space.width();
    double height = width / ratio;
    if (height > space.height()) {
        height = space.height();
        width = height * ratio;
    }
    // Scaled after the fitting and about the space's centre, so a scale above 1 can pass the
    // edges: 200 by 200 at 1.1 becomes 220 by 220.
    width *= scale;
    height *= scale;
    return {space.center().x() - width / 2, space.center().y() - height / 2, width, height};
}

// In the card's own coordinates, as the space is its direct child. A null artwork has no size and
// gives a square, which paintEvent fills with the platter colour.
QRectF PlayerCard::artworkRect() const
{
    return fittedArtwork(QRectF(artworkSpace_->geometry()), artwork_.size(), artworkScale_);
}

void PlayerCard::setArtworkScale(double scale)
{
    // Past 1 it may reach over the space's edges, never beyond a twelfth.
    scale = PlayerMaths::clampedOr(scale, 1.0, 0.5, 1.1);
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

void PlayerCard::paintArtworkShadow(QPainter& painter, const QRectF& box) const
{
    // The shadow follows the artwork's rounded shape: layers growing to half the blur's radius.
    const VeskKitCore::Shadow shadow = PlayerUI::artworkShadow();
    if (!shadow.isVisible())
        return;
    constexpr int steps = 12; // fewer show as rings around a large artwork
    QColor color = shadow.effectiveColor();
    // Each layer carries a twelfth of the shadow's alpha, and they add up where they overlap. An
    // alpha of 0.36 gives layers of 0.03, which together reach about 0.31 under the artwork and
    // thin out towards the edge.
    color.setAlphaF(color.alphaF() / steps);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const QRectF dropped = box.translated(shadow.offset.width(), shadow.offset.height());
    // From the widest layer to the narrowest: a radius of 24 grows the box by 12 points at first
    // and by 1 at the last. The corner radius grows by the same amount, which keeps the curves
    // parallel.
    for (int i = steps; i >= 1; --i) {
        const double grow = shadow.radius * i / steps / 2.0;
        painter.drawRoundedRect(dropped.adjusted(-grow, -grow, grow, grow), artworkCornerRadius + grow, artworkCornerRadius + grow);
    }
}

// Paints from back to front: background, glass tint, backdrop with its own tint, shadow, artwork.
// The early returns leave out only the artwork's part.
void PlayerCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Opaque: the mini player's row is painted beneath it.
    const Theme current = Theme::current();
    QColor background = current.colors.contentBackground;
    background.setAlpha(255);
    painter.fillRect(rect(), background);
    // The glass: the light or dark palette's primary colour, stronger while the card is less open.
    const QColor glass = (current.isDark() ? Theme::BuiltIn::black() : Theme::BuiltIn::white()).colors.primary;
    painter.fillRect(rect(), withAlpha(glass, PlayerExpansion::glass(expansionProgress_, current.isDark()).tintAlpha));
    if (backdrop_ && !backdrop_->picture().isNull() && backdropFraction_ > 0) {
        // The picture comes with the expansion, under the theme's tint so the controls stay readable.
        const Theme theme = Theme::current();
        painter.setOpacity(backdropFraction_);
        backdrop_->paint(painter, rect());
        // Painted under the same opacity as the picture, so both fade together: the dark tint of
        // 102 is 0.4 of full black, and at a fraction of 0.5 it counts for 0.2.
        painter.fillRect(rect(), theme.isDark() ? QColor(0, 0, 0, 102) : QColor(255, 255, 255, 128));
        // The shadow and artwork follow with this painter and must not fade with the backdrop.
        painter.setOpacity(1);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = artworkRect();
    if (box.isEmpty())
        return;
    // Zoomed and panned while fingers are on it.
    painter.setTransform(pinch_->transform(), true);
    // The pinch's transform was set only after the fills, so the background stays still while the
    // shadow, the clip and the artwork move as one.
    QPainterPath shape;
    shape.addRoundedRect(box, artworkCornerRadius, artworkCornerRadius);
    // Drawn before the clip is set, which would cut off all of the shadow outside the artwork.
    paintArtworkShadow(painter, box);
    if (artwork_.isNull()) {
        painter.fillPath(shape, Theme::platterColor());
        return;
    }
    painter.setClipPath(shape);
    painter.drawImage(box, artwork_);
}

} // namespace Tolva
