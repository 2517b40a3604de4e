/*
 * Turns one number, progress_, into the look of a card that slides between a strip at the foot of
 * the screen and the full height. Drags, taps, keys and animators change that number, then
 * updateExpansionProgress derives the geometry, fading and morphing from it and tells the
 * delegate. While the coordinator reports a secondary mode active, that layout steps aside and
 * placeSecondary arranges the same widgets by the mode's pose. Mouse input reaches the card's
 * event filter and becomes beginPan, changePan and endPan in that order, with tracking_ set in
 * between. A move that arrives ends in commitExpansionState, the final report to the delegate.
 */
#include "Tolva/Compact/CompactPlayerScreen.h"

#include "Tolva/Player/Bar/CompactPlayerModeBar.h"
#include "Tolva/Player/Bar/PlayerCard.h"
#include "Tolva/Player/Bar/PlayerCardShadow.h"
#include "Tolva/Player/FullScreen/PaintTransformEffect.h"
#include "Tolva/Player/FullScreen/PlayerBackdropView.h"
#include "Tolva/Player/FullScreen/PlayerExpansion.h"
#include "Tolva/Player/FullScreen/PlayerSecondaryModes.h"
#include "Tolva/Player/PlayerPages.h"
#include "Tolva/Player/PlayerStateHub.h"

#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaCore/Playback/Queue/QueueEvents.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaUI/Text/LibraryUI.h"
#include "TolvaUI/Theme/Theme.h"

#include "VeskKit/Motion/Animator.h"
#include "VeskKit/Views/TouchPassThrough.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Dispatch/Dispatch.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace Tolva {

namespace {
// How far the pointer must go on one axis before a press becomes a drag. The larger axis counts,
// not the sum: 2 right and 2 down is still a tap, 3 down starts a pan.
constexpr double minimumPanMovement = 3;
}

CompactPlayerScreen::CompactPlayerScreen(std::weak_ptr<HybridPlayer> player, std::shared_ptr<PowerSaver> powerSaver,
                                         LyricsSaving::Services lyrics, QWidget* parent)
    : QWidget(parent), player_(std::move(player)), powerSaver_(std::move(powerSaver))
{
    setObjectName(QStringLiteral("Player"));
    card_ = new QWidget(this);
    card_->setObjectName(QStringLiteral("PlayerCard"));
    card_->setFocusPolicy(Qt::StrongFocus);
    // The card is a plain QWidget without a class of its own: its painting, its mouse and its
    // Enter and Space keys are all handled in eventFilter.
    card_->installEventFilter(this);
    secondaryContainer_ = new QWidget(this);
    secondaryContainer_->setObjectName(QStringLiteral("secondaryModeContainer"));
    modeBar_ = new CompactPlayerModeBar(this);
    modeBar_->hide();
    // Guarded, because the hooks are handed to another object: a call that comes after the screen
    // is destroyed does nothing, and isTrackingPan then answers false.
    QPointer<CompactPlayerScreen> self(this);
    PlayerSecondaryModes::Screen hooks;
    hooks.place = [self](double pose) {
        if (self)
            self->placeSecondary(pose);
    };
    hooks.collapse = [self] {
        if (self)
            self->toggle(false);
    };
    hooks.isTrackingPan = [self] { return self && self->isTrackingPan(); };
    // Made after the container, the bar and the hooks, all of which it takes. The code below calls
    // modes_ without a null check, so it has to exist before the first layout.
    modes_ = new PlayerSecondaryModes(secondaryContainer_, modeBar_, coordinator_, player_, std::move(lyrics), std::move(hooks));
    // Clicks outside the card reach the library under it.
    passThrough_ = new VeskKit::TouchPassThrough(this);
    followPlayerEvents();
    refreshNowPlaying();
}

CompactPlayerScreen::~CompactPlayerScreen()
{
    // The pass-through goes first, so it never walks parts half taken down.
    delete passThrough_;
    // As a child of card_ it would otherwise go in the QWidget destructor, after coordinator_ and
    // the other members are gone. Deleting it here also takes it out of card_, so it is not
    // deleted twice; null, when the player was never opened, is fine.
    delete expandedCard_;
}

// Runs once, from the constructor, so a player that is already gone then is not followed later.
// `this` is the context object of both connections: Qt drops them with the screen, which is why
// the lambda can hold a plain `this`.
void CompactPlayerScreen::followPlayerEvents()
{
    const std::shared_ptr<HybridPlayer> player = player_.lock();
    if (!player)
        return;
    const auto refresh = [this] { refreshNowPlayingLater(); };
    connect(&player->events(), &PlayerEvents::stateChanged, this, refresh);
    connect(&player->queue().events(), &QueueEvents::currentItemChanged, this, refresh);
}

// Leaves the read to the main queue instead of doing it inside the player's signal, and reads
// whatever is current by then. A refresh that comes up after the screen is destroyed is dropped.
void CompactPlayerScreen::refreshNowPlayingLater()
{
    QPointer<CompactPlayerScreen> self(this);
    VeskKitCore::onMainQueue([self] {
        if (self)
            self->refreshNowPlaying();
    });
}

// Starts from a blank NowPlaying, so without a player or a song the old title does not linger and
// the sign falls back to play. The album artist stands in only where the song has no artist value;
// an artist that is present but empty stays empty, and the accessible name is then the title
// without a comma.
void CompactPlayerScreen::refreshNowPlaying()
{
    TOLVA_ASSERT_MAIN_THREAD(); // the player is read on the main thread only
    const std::shared_ptr<HybridPlayer> player = player_.lock();
    NowPlaying now;
    if (const SongPtr song = player ? player->currentSong() : nullptr) {
        now.title = song->title().value_or(QString());
        now.artist = song->artistName().value_or(song->albumArtistName().value_or(QString()));
        now.playing = player->state() == PlaybackState::playing;
    }
    nowPlaying_ = now;
    card_->setAccessibleName(now.artist.isEmpty() ? now.title : now.title + QStringLiteral(", ") + now.artist);
    card_->update();
}

// Must run while card_ is handling its paint event, as eventFilter arranges, since Qt lets a
// widget be painted only then. Later layers cover earlier ones: background, glass tint, top
// hairline, focus ring, then the mini player's row.
void CompactPlayerScreen::paintCard()
{
    QPainter painter(card_);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme theme = Theme::current();
    // Rounded at the top only: the bottom runs off the screen.
    QPainterPath shape;
    // The rectangle is longer than the card by one radius, which pushes the lower arcs out of the
    // widget, where they are clipped. With a height of 800 and a radius of 24 the shape ends at
    // 824 and its sides are still straight at 800.
    shape.addRoundedRect(QRectF(card_->rect()).adjusted(0, 0, 0, cornerRadius_), cornerRadius_, cornerRadius_);
    painter.fillPath(shape, theme.colors.alternateCellBackground);
    // The glass: the light or dark palette's primary colour, stronger while the card is less open.
    const QColor glassColor = (theme.isDark() ? Theme::BuiltIn::black() : Theme::BuiltIn::white()).colors.primary;
    painter.fillPath(shape, withAlpha(glassColor, glass().tintAlpha));
    if (!suppressesShadow_)
        painter.fillRect(QRect(0, 0, card_->width(), 1), theme.colors.separator);
    if (card_->hasFocus() && keyboardFocus_) {
        painter.setPen(QPen(theme.colors.tint(), 2));
        painter.drawPath(shape);
    }
    // The same limit at which updateExpandedCard lets the full controls show, so the row and the
    // controls are not drawn over each other.
    if (miniAlpha_ <= 0)
        return;
    painter.setOpacity(miniAlpha_);
    // The mini player's row: the sign at the right, title over artist at the left, cut with "…". While
    // the card opens it grows towards the card's title as it fades.
    const QRect row(16, 0, card_->width() - 32, int(miniHeight()));
    const QPointF leftMiddle(0, 0.5);
    painter.setTransform(PaintTransformEffect::anchored(QRectF(row), QSizeF(miniMorph_.miniPlayerScale, miniMorph_.miniPlayerScale),
                                                        miniMorph_.miniPlayerShift, leftMiddle));
    // In a card 360 wide the row starts at 16, the sign at 315, and the text below gets 315 - 12 -
    // 16 = 287 points.
    const QRect sign(row.right() - 28, row.top(), 28, row.height());
    painter.setPen(theme.colors.text.primary);
    painter.drawText(sign, Qt::AlignCenter, nowPlaying_.playing ? QStringLiteral("\u275A\u275A") : QStringLiteral("\u25B6"));
    if (nowPlaying_.title.isEmpty())
        return;
    const QRect text(row.left(), row.top(), sign.left() - 12 - row.left(), row.height());
    QFont titleFont = painter.font();
    titleFont.setWeight(QFont::DemiBold);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics artistMetrics(painter.font());
    // Title and artist are centred as one block; a missing artist takes no space. In a row 64
    // high, with lines of 20 and 16, the title starts at (64 - 36) / 2 = 14.
    const int lines = titleMetrics.height() + (nowPlaying_.artist.isEmpty() ? 0 : artistMetrics.height());
    int y = text.top() + (text.height() - lines) / 2;
    painter.setFont(titleFont);
    painter.drawText(QRect(text.left(), y, text.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(nowPlaying_.title, Qt::ElideRight, text.width()));
    if (nowPlaying_.artist.isEmpty())
        return;
    y += titleMetrics.height();
    const QRect subtitle(text.left(), y, text.width(), artistMetrics.height());
    // The final `true` combines this with the row's transform instead of replacing it: the artist
    // line moves with the row and has its own scale and shift on top.
    painter.setTransform(PaintTransformEffect::anchored(QRectF(subtitle), QSizeF(miniMorph_.miniSubtitleScale, miniMorph_.miniSubtitleScale),
                                                        miniMorph_.miniSubtitleShift, leftMiddle),
                         true);
    painter.setFont(font());
    painter.setPen(theme.colors.text.secondary);
    painter.drawText(subtitle, Qt::AlignLeft | Qt::AlignVCenter,
                     artistMetrics.elidedText(nowPlaying_.artist, Qt::ElideRight, text.width()));
}

// The delegate is no QObject, so its end can't be noticed directly. `lifetime` is watched in its
// place: once that object is destroyed, or if it is null, delegate() answers null and nothing is
// reported.
void CompactPlayerScreen::setExpansionDelegate(PlayerExpansionDelegate* delegate, QObject* lifetime)
{
    delegate_ = delegate;
    delegateLifetime_ = lifetime;
}

// Two widgets are repainted because the card draws the hairline at its top edge while the screen
// draws the shadow band around it.
void CompactPlayerScreen::setSuppressingMinimizedCardShadow(bool suppressing)
{
    suppressesShadow_ = suppressing;
    card_->update();
    update(PlayerCardShadow::band(card_->geometry(), glass()).toAlignedRect());
}

// Drags and springs can take progress_ past either end; the glass is asked only for values from 0
// to 1.
PlayerExpansion::Glass CompactPlayerScreen::glass() const
{
    return PlayerExpansion::glass(std::clamp(progress_, 0.0, 1.0), Theme::current().isDark());
}

PlayerExpansion::Morph CompactPlayerScreen::morphAt(double progress) const
{
    // Measured as the screens the morph was drawn for: tall from 812 points, small under 600.
    return PlayerExpansion::morph(progress, width(), height() >= 812, height() < 600);
}

void CompactPlayerScreen::moveCard(const QRect& geometry)
{
    // The shadow above the card moves with it: only its old and new bands (at their widest, the
    // collapsed one's) are painted again.
    const PlayerExpansion::Glass widest = PlayerExpansion::glass(0, false);
    const QRect before = PlayerCardShadow::band(card_->geometry(), widest).toAlignedRect();
    card_->setGeometry(geometry);
    update(before.united(PlayerCardShadow::band(geometry, widest).toAlignedRect()));
}

// The shadow is drawn here and not in paintCard because it reaches above the card's top edge,
// where the card can't paint.
void CompactPlayerScreen::paintEvent(QPaintEvent*)
{
    if (suppressesShadow_ || card_->isHidden())
        return;
    QPainter painter(this);
    PlayerCardShadow::paint(painter, card_->geometry(), glass());
}

// The strip is as high as the inset the library keeps free at its bottom, but no higher than the
// screen itself, which matters while the screen is still tiny or has no height.
double CompactPlayerScreen::miniHeight() const
{
    return std::min(double(height()), LibraryUI::current().bottomContentInset);
}

// Kept at 1 or more because changePan divides by it. A screen 800 high with a strip of 64 gives
// 736; one without height gives 1.
double CompactPlayerScreen::cardTravel() const
{
    return std::max(height() - miniHeight(), 1.0);
}

// Counts up from the collapsed place: the rise and the overshoot both lift the top edge. The
// height is taken from the same rounded top, so the bottom edge stays exactly on the foot of the
// screen.
QRect CompactPlayerScreen::cardGeometry(double progress) const
{
    const PlayerExpansion::Placement placed = PlayerExpansion::placement(progress, cardTravel());
    const double top = height() - miniHeight() - placed.rise - placed.overshoot;
    return QRect(0, int(std::lround(top)), width(), height() - int(std::lround(top)));
}

// A value that is not finite becomes 0, collapsed, before it can reach the geometry. Values
// outside 0 to 1 are kept as they are, since the layout allows for overshoot.
void CompactPlayerScreen::setExpansionProgress(double progress, bool isFinal)
{
    progress_ = std::isfinite(progress) ? progress : 0.0;
    updateExpansionProgress();
    if (isFinal)
        commitExpansionState();
}

// The one layout for progress_, run after each change by a drag or an animator and on a resize.
void CompactPlayerScreen::updateExpansionProgress()
{
    // A secondary mode lays the screen out itself.
    if (coordinator_.isSecondaryActive())
        return;
    const double p = progress_;
    // Beyond the ends the card still moves, but corners and row keep the last look they had within
    // the range.
    if (p >= 0 && p <= 1) {
        miniMorph_ = morphAt(p);
        cornerRadius_ = miniMorph_.cornerRadius;
        miniAlpha_ = miniMorph_.miniPlayerAlpha;
    }
    const QRect cardRect = cardGeometry(p);
    moveCard(cardRect);
    // Shifted down by the card's top, so the bar travels with the card: at the foot of the screen
    // when the top is 0, and below the visible area when collapsed.
    modeBar_->setGeometry(0, cardRect.top() + height() - CompactPlayerModeBar::barHeight, width(), CompactPlayerModeBar::barHeight);
    modeBar_->setVisible(p > 0);
    secondaryContainer_->hide();
    // Has to follow the change of miniAlpha_, which it reads, and to come before the use of
    // expandedCard_ below, which it may create.
    updateExpandedCard();
    card_->update();
    // With a negative eased value the card has been moved already, but the controls and the
    // delegate keep what they were last told.
    if (PlayerExpansion::eased(p) < 0)
        return;
    const double factor = PlayerExpansion::artworkFactor(p);
    if (expandedCard_) {
        expandedCard_->setArtworkScale(PlayerExpansion::artworkScale(factor));
        // The time row morphs between the mini player and the card; beyond either end it rests.
        expandedCard_->setMorph(morphAt(std::clamp(p, 0.0, 1.0)));
        expandedCard_->setBackdropFraction(p);
        expandedCard_->setExpansionProgress(p);
    }
    if (PlayerExpansionDelegate* expansion = delegate())
        expansion->playerExpansionChanged(false, factor);
}

// The delegate gets a different measure here than on the way: steps pass the artwork factor, the
// final call passes progress_ itself.
void CompactPlayerScreen::commitExpansionState()
{
    if (PlayerExpansionDelegate* expansion = delegate())
        expansion->playerExpansionChanged(true, progress_);
    updateExpandedCard();
}

// Builds the controls the first time they are due to show, often in the middle of a move, and from
// then on only hides and shows them. images_ is read at that one moment, so it has to be set
// before the first opening.
void CompactPlayerScreen::updateExpandedCard()
{
    // The card's controls show once the mini player's row has faded, and not under a secondary mode.
    const bool shown = progress_ > 0 && miniAlpha_ <= 0 && modes_->pose() <= 0;
    if (shown && !expandedCard_) {
        expandedCard_ = new PlayerCard(card_);
        PlayerHubServices services =
            playerHubServices(player_, images_);
        (new PlayerStateHub(expandedCard_, expandedCard_, expandedCard_, std::move(services)))->setUp();
        QPointer<PlayerCard> repainted(expandedCard_);
        auto* backdrop = new PlayerBackdropView(
            player_, powerSaver_,
            [repainted] {
                if (repainted)
                    repainted->update();
            },
            expandedCard_);
        backdrop->setRegularWidth(false);
        expandedCard_->setBackdrop(backdrop);
        setTabOrder(expandedCard_, modeBar_);
    }
    if (!expandedCard_)
        return;
    expandedCard_->setGeometry(0, 0, width(), height() - CompactPlayerModeBar::barHeight);
    expandedCard_->setVisible(shown);
    // The picture turns only once the card is nearly open.
    if (PlayerBackdropView* backdrop = expandedCard_->backdrop())
        backdrop->setShown(shown && progress_ > 0.9);
}

// Pose 0 is the mode away, 1 the mode fully in. The mini player's row fades in with the pose, the
// reverse of what it does during an expansion. On a screen 800 high with a strip of 64, the
// content's top goes from 800 to 64.
void CompactPlayerScreen::placeSecondary(double pose)
{
    // The card folds into a header of the mini player's height at the top; the mode's content slides up
    // under it; the mode bar stays at the foot.
    const double mini = miniHeight();
    const int bar = CompactPlayerModeBar::barHeight;
    cornerRadius_ = VeskKit::mix(28, 24, pose);
    miniAlpha_ = pose;
    miniMorph_ = morphAt(0); // the header shows the mini player's row as it rests
    // cardLift_ moves the header and, below, the content by the same amount; the mode bar does not
    // take part.
    moveCard(QRect(0, int(std::lround(cardLift_)), width(), height() - int(std::lround(cardLift_))));
    modeBar_->setGeometry(0, height() - bar, width(), bar);
    modeBar_->show();
    const int top = int(std::lround(VeskKit::mix(height(), mini, pose) + cardLift_));
    // The height does not depend on the pose, so the content slides without being resized at each
    // step. On a very low screen it stops at 0.
    secondaryContainer_->setGeometry(0, top, width(), std::max(0, height() - bar - int(mini)));
    secondaryContainer_->raise();
    modeBar_->raise();
    updateExpandedCard();
    card_->update();
    // Once the mode is away and the coordinator agrees, the ordinary layout takes over again: it
    // hides the container and restores corners and row for progress_. While the coordinator still
    // reports a mode, that call would return without doing anything.
    if (pose <= 0 && !coordinator_.isSecondaryActive())
        updateExpansionProgress();
}

// Called before the card starts to move, so the library is captured as it stood. Setting the flag
// first limits this to one snapshot per transition: further calls do nothing until the delegate
// reports the flag cleared, which this class does not do itself.
void CompactPlayerScreen::prepareForTransition(bool toExpanded)
{
    if (!toExpanded)
        return;
    if (PlayerExpansionDelegate* expansion = delegate();
        expansion && !expansion->playerViewIsTransitioning() && expansion->didFinishInitialAppear()) {
        expansion->setPlayerViewIsTransitioning(true);
        expansion->prepareLibrarySnapshot();
    }
}

// Starts from wherever the card is. The spring of an earlier release is stopped first, or two
// animators would write progress_ in turn.
void CompactPlayerScreen::animateBackdropBlur(bool expanding)
{
    prepareForTransition(expanding);
    stopSettle();
    coordinator_.beginExpansion(expanding);
    // A plain pointer into this object is enough: moveProgress runs the completion only while the
    // screen exists.
    PlayerAnimationCoordinator* coordinator = &coordinator_;
    auto* animator = moveProgress(new VeskKit::PropertyAnimator(this, PlayerExpansion::expansionSeconds, 1.0),
                                  expanding ? 1.0 : 0.0, [coordinator] { coordinator->finishExpansion(); });
    coordinator_.expansionAnimator = animator;
    animator->start();
}

// Does nothing when the card is already at the wanted end; from a place between, such as 0.4, it
// moves either way.
void CompactPlayerScreen::toggle(bool expanded)
{
    if ((expanded && progress_ >= 1.0) || (!expanded && progress_ <= 0.0))
        return;
    if (!expanded && modes_->currentMode()) {
        QPointer<CompactPlayerScreen> self(this);
        // Set before the mode is told to leave, so it is in place however soon the exit ends. The
        // collapse starts from there, not alongside the exit.
        modes_->setExitCompletion([self] {
            if (self)
                self->animateBackdropBlur(false);
        });
        modes_->setMode(std::nullopt);
        return;
    }
    animateBackdropBlur(expanded);
}

// A mode goes first: a tap then closes it and leaves the card expanded. Without one, a tap opens a
// card that is not fully open and does nothing on one that is.
void CompactPlayerScreen::handleTap()
{
    if (modes_->currentMode())
        return modes_->setMode(std::nullopt);
    if (progress_ < 1.0)
        animateBackdropBlur(true);
}

// Covers the spring started by finishPan; the animator of animateBackdropBlur is held by the
// coordinator. settle_ reads null if the animator was deleted meanwhile.
void CompactPlayerScreen::stopSettle()
{
    if (settle_)
        settle_->stop();
    settle_ = nullptr;
}

// Fixes what the whole drag is measured against, so a resize halfway does not change its scale. In
// a secondary mode the drag scrubs the mode and not progress_, so neither the coordinator nor the
// settle is touched.
void CompactPlayerScreen::beginPan()
{
    Pan pan;
    pan.inSecondary = modes_->currentMode().has_value();
    if (pan.inSecondary) {
        pan.secondaryTravel = std::max(height() - CompactPlayerModeBar::barHeight - miniHeight(), 1.0);
        tracking_ = pan;
        return;
    }
    pan.initialProgress = progress_;
    pan.divisor = cardTravel();
    tracking_ = pan;
    // The snapshot is asked for only when the drag sets out from fully collapsed.
    prepareForTransition(progress_ == 0);
    coordinator_.beginTrackingPan();
    stopSettle();
}

// `ty` is the distance from the press, downwards positive, so pulling up opens the card. With a
// travel of 736, from 0, a `ty` of -184 gives 184 / 736 = 0.25. Needs tracking_ to be set.
void CompactPlayerScreen::changePan(double ty, double x)
{
    Pan& pan = *tracking_;
    if (pan.inSecondary)
        return changeSecondaryPan(ty);
    progress_ = pan.initialProgress - ty / pan.divisor;
    updateExpansionProgress();
    const bool wasArmed = armed_;
    // The previous answer goes in with the progress. The step that disarms clears the mode on
    // offer; while armed, the pointer's x chooses it anew, so moving sideways can switch it.
    armed_ = PlayerExpansion::armed(armed_, progress_);
    if (wasArmed && !armed_)
        modes_->setPotentialMode(std::nullopt);
    if (armed_)
        modes_->setPotentialMode(PlayerExpansion::modeUnder(x, width()));
    // Once false it stays false: a drag that goes out and returns to its start is no tap.
    if (pan.couldBeTap)
        pan.couldBeTap = PlayerExpansion::staysTap(pan.initialProgress, ty);
}

// Works on a copy of the pan, because tracking_ is cleared before the settle or the mode starts.
void CompactPlayerScreen::endPan(double ty, double velocity)
{
    const Pan pan = *tracking_;
    if (pan.inSecondary) {
        changeSecondaryPan(ty);
        return endSecondaryPan(velocity);
    }
    coordinator_.endTrackingPan();
    // Read before the clearing below, which would wipe the choice.
    const std::optional<PlayerSecondaryMode> potential = modes_->potentialMode();
    const bool trigger = armed_;
    armed_ = false;
    if (!trigger) {
        tracking_.reset();
        modes_->setPotentialMode(std::nullopt);
        // Only a drag that began at exactly 1 counts as coming from expanded; one that caught the
        // card at 0.6 does not.
        return finishPan(pan.initialProgress == 1, velocity, pan.initialProgress, pan.couldBeTap);
    }
    tracking_.reset();
    modes_->setPotentialMode(std::nullopt);
    if (!potential)
        return;
    coordinator_.beginSecondaryTransition(true, *potential);
    // Wherever the pull left the card, it counts as fully open from here, and the delegate gets a
    // final 1 before the mode is set.
    progress_ = 1;
    updateExpansionProgress();
    commitExpansionState();
    modes_->setMode(*potential);
}

// Down scrubs the mode's intro animator back, up lifts the card. `dismiss` is stored because
// endSecondaryPan decides by it.
void CompactPlayerScreen::changeSecondaryPan(double ty)
{
    Pan& pan = *tracking_;
    pan.dismiss = PlayerExpansion::dismissProgress(ty, pan.secondaryTravel);
    if (pan.dismiss < 0) {
        // Upwards: the card resists from where the drag began and comes back on release.
        cardLift_ = PlayerExpansion::upwardRubberBand(ty, miniHeight());
        placeSecondary(modes_->pose());
        return;
    }
    // Drops the lift once, on the step where the drag turns from upwards to downwards.
    if (cardLift_ != 0) {
        cardLift_ = 0;
        placeSecondary(modes_->pose());
    }
    if (VeskKit::PropertyAnimator* intro = modes_->introAnimator())
        intro->setFractionComplete(PlayerExpansion::introFraction(pan.dismiss));
}

// endPan runs changeSecondaryPan for the release point first, so `dismiss` is up to date here. It
// is read before tracking_ is cleared, and the lift is taken back whatever the outcome.
void CompactPlayerScreen::endSecondaryPan(double velocity)
{
    const double dismiss = tracking_->dismiss;
    tracking_.reset();
    cardLift_ = 0;
    placeSecondary(modes_->pose());
    switch (PlayerExpansion::release(dismiss)) {
    case PlayerExpansion::Release::stays:
        // Hands over the share still to go: after a dismissal of 0.3 it is 0.7, and after an
        // upward drag, where the value is negative, the full 1.
        if (VeskKit::PropertyAnimator* intro = modes_->introAnimator())
            intro->continueAnimation(1 - std::max(dismiss, 0.0));
        return;
    case PlayerExpansion::Release::leaves:
        return modes_->setMode(std::nullopt);
    case PlayerExpansion::Release::collapses:
        if (VeskKit::PropertyAnimator* intro = modes_->introAnimator())
            intro->stop();
        if (coordinator_.secondaryModeAnimator)
            coordinator_.secondaryModeAnimator->stop();
        // The order matters: the animators stop, the coordinator goes idle and the mode leaves
        // without a transition before finishPan moves the card, since updateExpansionProgress does
        // nothing while a secondary mode is active.
        coordinator_.resetToIdle();
        modes_->preventNextTransition();
        modes_->setMode(std::nullopt);
        // Past the whole travel the player collapses, however slow the release.
        return finishPan(true, std::max(velocity, 1.0), 1.0, false);
    }
}

void CompactPlayerScreen::finishPan(bool wasExpanded, double velocity, double initialProgress, bool couldBeTap)
{
    // Decided from where the drag left progress_, so this comes before the spring begins to change
    // it.
    const PlayerExpansion::Settle settle = PlayerExpansion::settle(wasExpanded, progress_, initialProgress, velocity, couldBeTap);
    stopSettle();
    auto* animator = moveProgress(new VeskKit::PropertyAnimator(this, PlayerExpansion::settleSpring()), settle.target, {});
    settle_ = animator;
    animator->start();
}

VeskKit::PropertyAnimator* CompactPlayerScreen::moveProgress(VeskKit::PropertyAnimator* animator, double target,
                                                             std::function<void()> whenDone)
{
    const double from = progress_;
    QPointer<CompactPlayerScreen> self(this);
    animator->setAnimations([self, from, target](double value) {
        if (!self)
            return;
        self->progress_ = VeskKit::mix(from, target, value);
        self->updateExpansionProgress();
    });
    // The screen commits only a move that arrived, not one stopped on its way.
    animator->addCompletion([self, whenDone = std::move(whenDone)](VeskKit::PropertyAnimator::Position position) {
        if (!self)
            return;
        // Runs before the commit: an expansion is finished for the coordinator by the time the
        // delegate hears the final progress.
        if (whenDone)
            whenDone();
        if (position == VeskKit::PropertyAnimator::Position::end)
            self->commitExpansionState();
    });
    return animator;
}

// True means the event is used up. Moves and releases count only after a left press on the card,
// which sets drag_.
bool CompactPlayerScreen::handleMouse(QEvent* event)
{
    auto* mouse = static_cast<QMouseEvent*>(event);
    // In the window's coordinates: the card moves under the pointer, and the window may move too.
    const QPointF at = mapFrom(window(), mouse->scenePosition());
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (mouse->button() != Qt::LeftButton)
            return false;
        drag_ = Drag{at, at, qint64(mouse->timestamp()), 0, false};
        return true;
    case QEvent::MouseMove: {
        if (!drag_)
            return false;
        Drag& drag = *drag_;
        const QPointF moved = at - drag.start;
        if (!drag.panning && std::max(std::abs(moved.x()), std::abs(moved.y())) >= minimumPanMovement) {
            drag.panning = true;
            beginPan();
        }
        const qint64 now = qint64(mouse->timestamp());
        // Two events with the same time would divide by zero, so the last speed is kept. 12 points
        // down in 8 ms is 12 * 1000 / 8 = 1500 points per second.
        if (now > drag.lastTime)
            drag.velocity = (at.y() - drag.last.y()) * 1000.0 / double(now - drag.lastTime);
        drag.last = at;
        drag.lastTime = now;
        if (drag.panning && tracking_)
            changePan(moved.y(), at.x());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!drag_ || mouse->button() != Qt::LeftButton)
            return false;
        // Copied and cleared first, so the press is over by the time the handlers run.
        const Drag drag = *drag_;
        drag_.reset();
        if (drag.panning && tracking_)
            endPan(at.y() - drag.start.y(), drag.velocity);
        else if (!drag.panning)
            handleTap();
        return true;
    }
    default:
        return false;
    }
}

// progress_ and the pose stay as they are; only the places derived from them are worked out again
// for the new size.
void CompactPlayerScreen::resizeEvent(QResizeEvent*)
{
    if (coordinator_.isSecondaryActive())
        placeSecondary(modes_->pose());
    else
        updateExpansionProgress();
}

// Escape pressed on the card arrives here, since the filter lets it pass and a plain widget hands
// unused keys to its parent. One press leaves the mode, the next collapses the card; when
// collapsed, the key goes on to the base class.
void CompactPlayerScreen::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && (progress_ > 0 || modes_->currentMode())) {
        if (modes_->currentMode())
            modes_->setMode(std::nullopt);
        else
            toggle(false);
        return event->accept();
    }
    QWidget::keyPressEvent(event);
}

// Returning true keeps the event from the card itself, false lets Qt go on with it.
bool CompactPlayerScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != card_)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        return handleMouse(event);
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            handleTap();
            return true;
        }
        return false;
    }
    case QEvent::FocusIn: {
        // The ring shows for focus the keyboard brought, not for a click or the window's activation.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        keyboardFocus_ = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
        card_->update();
        return false;
    }
    case QEvent::FocusOut:
        // keyboardFocus_ can stay set, because paintCard also asks whether the card has focus; the
        // repaint takes the ring away.
        card_->update();
        return false;
    case QEvent::Paint:
        paintCard();
        // paintCard has drawn the whole card, so the widget's own paint handler has nothing to
        // add.
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

} // namespace Tolva
