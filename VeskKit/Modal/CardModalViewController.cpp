/*
 * Shows a content view as a centred card over a host, with an optional bottom bar, close button
 * and waiting veil. layoutCard() computes the geometry from the content's size plus two offsets,
 * verticalOffset_ and pushedTranslation_; animations change an offset step by step and call it
 * again. present() and dismiss() each start two animations: animateCard() moves a snapshot that
 * paintEvent() draws, while a spring drives the dimming and finishes the transition at its end.
 * modalWillPresent() and modalWillDismiss() shift this card away and back for a card above it.
 * Animation callbacks hold a QPointer, because the card may be destroyed while they run.
 */
#include "VeskKit/Modal/CardModalViewController.h"

#include "VeskKit/Bar/Symbols.h"
#include "VeskKit/Device/Device.h"
#include "VeskKit/Motion/Animator.h"
#include "VeskKit/Views/HoverableButton.h"

#include "VeskKitCoreUI/TapAction.h"
#include "VeskKitCoreUI/ViewPinning.h"
#include "VeskKitCoreUI/WindowHelpers.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace VeskKit {

// The white rounded face of the card.
class CardFace : public QWidget {
public:
    explicit CardFace(CardModalViewController* card, QWidget* parent) : QWidget(parent), card_(card)
    {
        // The margins are zero so the content covers the whole face. updateContentView() swaps
        // what this layout holds.
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), card_->cardCornerRadius(), card_->cardCornerRadius());
        painter.fillPath(path, Qt::white);
    }

private:
    // Not owned. The face is a descendant of the card, so the card outlives it.
    CardModalViewController* card_;
};

// Laid over the content while the card waits: a veil and a turning arc.
class WaitingStage : public QWidget {
public:
    explicit WaitingStage(QWidget* parent) : QWidget(parent)
    {
        // 30 degrees every 50 ms is a full turn in 0.6 s.
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            angle_ = (angle_ + 30) % 360;
            update();
        });
        hide();
    }
    // Driven by setWaiting() and clamped when painted, so a step outside 0 to 1 does no harm.
    double alpha = 0.0;
    bool isAnimating() const { return timer_.isActive(); }
    void startAnimating() { timer_.start(); }
    void stopAnimating() { timer_.stop(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(std::clamp(alpha, 0.0, 1.0));
        painter.fillRect(rect(), QColor(255, 255, 255, 220));
        painter.setPen(QPen(QColor(90, 90, 90), 3, Qt::SolidLine, Qt::RoundCap));
        const QRectF arc(width() / 2.0 - 12, height() / 2.0 - 12, 24, 24);
        // Qt measures arcs in sixteenths of a degree, counterclockwise. The negated start makes
        // the arc turn clockwise, and a span of 270 degrees leaves a quarter open to make the
        // turning visible.
        painter.drawArc(arc, -angle_ * 16, 270 * 16);
    }

private:
    QTimer timer_;
    int angle_ = 0;
};

// Builds the parts once; later calls only swap what is in them. Without a content view an empty
// widget takes its place. The card starts hidden.
CardModalViewController::CardModalViewController(QWidget* contentView, QWidget* parent)
    : AbstractModalViewController(parent)
{
    containerView_ = new ContainerView(this);
    face_ = new CardFace(this, containerView_);
    bottomBarContainer_ = new QWidget(containerView_);
    auto* barLayout = new QVBoxLayout(bottomBarContainer_);
    barLayout->setContentsMargins(0, 0, 0, 0);
    waitingStage_ = new WaitingStage(containerView_);
    auto* close = new HoverableButton(containerView_);
    close->setIcon(symbolIcon(QStringLiteral("xmark"), QColor(60, 60, 60)));
    close->setFixedSize(32, 32);
    close->setAccessibleName(tr("Close"));
    // Hidden by default; a caller that wants it shows it through dismissButton().
    close->hide();
    dismissButton_ = close;
    QPointer<CardModalViewController> self = this;
    // Closing with the button reports the neutral result to dismissAction.
    VeskKitCore::setTapAction(close, [self](QAbstractButton&) {
        if (self)
            self->dismiss(InteractionResult::neutral, {});
    });
    contentView_ = contentView ? contentView : new QWidget;
    updateContentView(false);
    hide();
}

// Device::isMac() returns true in this build, so the result is false and present() dims the
// background instead.
bool CardModalViewController::isBlurEnabled()
{
    const auto idiom = Device::keyWindowIdiom();
    // A desktop dims rather than blurs, also while none of its windows is active.
    return (!idiom || *idiom == Device::Idiom::phone) && !Device::isMac();
}

QWidget* CardModalViewController::waitingStageView() const
{
    return waitingStage_;
}

void CardModalViewController::setContentView(QWidget* view)
{
    if (view == contentView_)
        return;
    // Has to be set before updateContentView(), which deletes each widget in the layout that is
    // not the current content.
    contentView_ = view;
    updateContentView(true);
}

void CardModalViewController::updateContentView(bool)
{
    QLayout* layout = face_->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        // Deleting a layout item does not delete its widget, so the old view is disposed of here.
        // A view that is still the content is taken out and added back below.
        if (QWidget* old = item->widget(); old && old != contentView_) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    if (contentView_) {
        layout->addWidget(contentView_);
        contentView_->show();
        // Content that implements ContainedModalDelegating gets a link back to its card; other
        // views are left alone.
        if (auto* delegating = dynamic_cast<ContainedModalDelegating*>(contentView_.data()))
            delegating->setModalDelegate(this);
    }
    layoutCard();
}

void CardModalViewController::setBottomBarView(QWidget* view)
{
    QLayout* layout = bottomBarContainer_->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* old = item->widget(); old && old != view) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    // A null view leaves the bar empty, and layoutCard() then gives it height 0 and hides it. The
    // previous view has been deleted above unless it is the same one.
    bottomBarView_ = view;
    if (view) {
        layout->addWidget(view);
        view->show();
    }
    layoutCard();
}

void CardModalViewController::setCardCornerRadius(double radius)
{
    if (radius == cardCornerRadius_)
        return;
    cardCornerRadius_ = radius;
    // Two repaints, because the face draws the rounded shape and the card draws the shadow around
    // it with the same radius.
    face_->update();
    update();
}

QRect CardModalViewController::cardRect() const
{
    return containerView_->geometry();
}

// Computes the whole geometry anew from the current state, so it can be called at any time and as
// often as an animation steps. Whatever changes the content, the bar or an offset has to call it
// afterwards.
void CardModalViewController::layoutCard()
{
    const int w = width();
    const int h = height();
    const int barHeight = bottomBarView_ ? bottomBarView_->sizeHint().height() : 0;
    QSize content = contentView_ ? contentView_->sizeHint().expandedTo(contentView_->minimumSize()) : QSize(320, 200);
    // The width follows the content between 320 and 560, but keeps 20 free on each side of a
    // narrow host: with w = 300 both bounds become 260. The lower bound never exceeds the upper
    // one, which std::clamp requires.
    const int cardWidth = std::clamp(content.width(), std::min(320, std::max(0, w - 40)), std::max(0, std::min(560, w - 40)));
    // Asked after the width is fixed, because wrapped text grows taller as the card gets narrower.
    if (contentView_ && contentView_->hasHeightForWidth())
        content.setHeight(std::max(content.height(), contentView_->heightForWidth(cardWidth)));
    // Keeps 40 free above and below a centred card: a host 720 high allows 640, bar included.
    // Taller content is cut down to that.
    const int cardHeight = std::clamp(content.height() + barHeight, 0, std::max(0, h - 80));
    // The two offsets add up, so a card can be moved for the keyboard and for a card above it at
    // the same time.
    const double centreY = h / 2.0 + verticalOffset_ + pushedTranslation_;
    containerView_->setGeometry(int((w - cardWidth) / 2.0), int(std::lround(centreY - cardHeight / 2.0)), cardWidth, cardHeight);
    face_->setGeometry(0, 0, cardWidth, cardHeight - barHeight);
    bottomBarContainer_->setGeometry(0, cardHeight - barHeight, cardWidth, barHeight);
    bottomBarContainer_->setVisible(barHeight > 0);
    waitingStage_->setGeometry(face_->geometry());
    // The button is 32 wide, so 40 from the right edge leaves a gap of 8, equal to the one at the
    // top. It is raised because content added later would otherwise cover it.
    dismissButton_->move(cardWidth - 40, 8);
    dismissButton_->raise();
    update();
}

void CardModalViewController::resizeEvent(QResizeEvent* event)
{
    AbstractModalViewController::resizeEvent(event);
    layoutCard();
}

void CardModalViewController::contentSizeDidChange()
{
    layoutCard();
}

// Paints the dimming first and then one of two things: during a transition the moving snapshot,
// otherwise the shadow behind the live card. The live card is a child widget and paints itself on
// top.
void CardModalViewController::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (backgroundDimming_ > 0.0)
        painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, float(backgroundDimming_)));
    const QRectF box = containerView_->geometry();
    if (drawsImage_) {
        painter.setOpacity(std::clamp(frame_.opacity, 0.0, 1.0));
        painter.setTransform(CardMotion::transform(frame_, box));
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(box.topLeft(), cardImage_);
        return;
    }
    // Without a visible card there is nothing to cast a shadow.
    if (!containerView_->isVisible())
        return;
    // The soft shadow: radius 24, 24 points down, 24 %, painted as widening veils.
    for (int i = 0; i < 6; ++i) {
        // Six layers of 3 % black grow outwards by 4 each, up to 20, so they overlap most near the
        // card and thin out at the rim. The corner radius grows along to keep the outlines
        // parallel.
        const double spread = 4.0 * i;
        QPainterPath path;
        path.addRoundedRect(box.adjusted(-spread, 24 - spread, spread, 24 + spread), cardCornerRadius_ + spread,
                            cardCornerRadius_ + spread);
        painter.fillPath(path, QColor::fromRgbF(0, 0, 0, 0.24f / 8.0f));
    }
}

// Plays the card's movement on a picture of it, since a live child widget cannot be drawn through
// a transform. The real container is hidden meanwhile and comes back at the end when presenting.
// The card must already be laid out, because the picture is taken at its current size.
void CardModalViewController::animateCard(bool presenting, std::function<void()> done)
{
    const double total = CardMotion::duration(presenting);
    const double height = this->height();
    QPointer<CardModalViewController> self = this;
    // With no duration or an empty card no picture is taken, and the completion below just sets
    // the final visibility.
    if (total * animationDurationScale() > 0.0 && containerView_->width() > 0) {
        containerView_->show();
        cardImage_ = containerView_->grab();
        drawsImage_ = true;
        containerView_->hide();
    }
    // Sets the starting frame right away, so a repaint before the first step does not use one left
    // from an earlier run.
    frame_ = CardMotion::frameAt(presenting ? 0.0 : 0.0, presenting, height);
    // Linear because p * total is passed to CardMotion::frameAt() as elapsed time; an easing here
    // would bend that time as well.
    animate(this, total, QEasingCurve::Linear,
        [self, presenting, total, height](double p) {
            if (!self)
                return;
            self->frame_ = CardMotion::frameAt(p * total, presenting, height);
            self->update();
        },
        [self, presenting, done] {
            if (!self)
                return;
            // Switches painting back to the live card and frees the picture.
            self->drawsImage_ = false;
            self->cardImage_ = QPixmap();
            self->frame_ = presenting ? CardMotion::Frame{} : CardMotion::frameAt(1.0, false, self->height());
            self->containerView_->setVisible(presenting);
            self->update();
            if (done)
                done();
        });
}

void CardModalViewController::present(ModalSupportingViewController* host, std::function<void()> completion)
{
    AbstractModalViewController::present(host, std::move(completion));
    isPresented_ = true;
    // A card over another card does not dim, as the background is already dimmed by the one below
    // and would get darker with each level.
    const bool stacked = qobject_cast<CardModalViewController*>(host) != nullptr;
    backgroundDimming_ = 0.0;
    // Comes before animateCard(), which needs the final geometry for its snapshot.
    layoutCard();
    QPointer<CardModalViewController> self = this;
    animateCard(true, {});
    // The completion of this spring, not the one of animateCard(), reports the presentation as
    // finished; that is why animateCard() gets an empty callback.
    animateSpring(this, 0.64, 0.86,
        [self, stacked](double p) {
            // Rises to 52 % black: halfway, at p = 0.5, it is 0.26.
            if (self && !stacked)
                self->backgroundDimming_ = mix(0.0, isBlurEnabled() ? 0.0 : 0.52, p);
            if (self)
                self->update();
        },
        [self] {
            if (self)
                self->presentationCompletionActions();
        });
}

// Presents without a host from the caller by putting a temporary one over the topmost view of the
// active window, or else of the main window. With neither window, or while such a host exists, it
// returns without presenting and without calling the completion.
void CardModalViewController::presentOver(std::function<void()> completion)
{
    if (currentContextController_)
        return;
    QWidget* window = VeskKitCore::activeKeyWindow();
    if (!window)
        window = VeskKitCore::mainKeyWindow();
    if (!window)
        return;
    QWidget* top = VeskKitCore::topmostViewController(window);
    if (!top)
        top = window;
    auto* host = new ModalSupportingViewController(top);
    VeskKitCore::pinToSuperview(host);
    host->show();
    host->raise();
    // Remembered so that a second call is ignored and dismiss() can delete the host at its end.
    currentContextController_ = host;
    present(host, std::move(completion));
}

void CardModalViewController::dismiss(InteractionResult result, std::function<void()> completion)
{
    // A second dismissal during the first is ignored: neither its result nor its completion is
    // used.
    if (isDismissing())
        return;
    AbstractModalViewController::dismiss(std::move(completion));
    isPresented_ = false;
    QPointer<CardModalViewController> self = this;
    animateCard(false, {});
    if (dismissAction) {
        // Copied first, so the action may replace or clear dismissAction while it runs.
        const auto action = dismissAction;
        action(result);
    }
    // Starts from the present value, so dismissing halfway through the opening does not make the
    // background jump. A stacked card starts at 0 and stays there.
    const double from = backgroundDimming_;
    animateSpring(this, 0.28, 1.0,
        [self, from](double p) {
            if (!self)
                return;
            self->backgroundDimming_ = mix(from, 0.0, p);
            self->update();
        },
        [self] {
            if (!self)
                return;
            // The content is given up for good, so presenting this card again needs a new view
            // through setContentView().
            if (self->contentView_) {
                self->contentView_->hide();
                self->contentView_->setParent(nullptr);
                self->contentView_->deleteLater();
                self->contentView_ = nullptr;
            }
            // The host is moved to a guarded local first, because the completion actions may
            // destroy this card or the host. After they have run, self is not touched again.
            QPointer<ModalSupportingViewController> context = self->currentContextController_;
            self->currentContextController_ = nullptr;
            self->dismissalCompletionActions();
            if (context)
                context->deleteLater();
        });
}

void CardModalViewController::modalWillPresent(AbstractModalViewController* modal)
{
    // Makes way for cards only; other kinds of modal leave this one in place.
    if (!qobject_cast<CardModalViewController*>(modal))
        return;
    QPointer<CardModalViewController> self = this;
    // Starting from the current offset lets a new shift take over smoothly from one that is still
    // under way.
    const double from = pushedTranslation_;
    const double to = CardMotion::pushedTranslation(height(), containerView_->height());
    animateSpring(this, 0.78, 1.0, [self, from, to](double p) {
        if (!self)
            return;
        self->pushedTranslation_ = mix(from, to, p);
        self->layoutCard();
    });
}

void CardModalViewController::modalWillDismiss(AbstractModalViewController* modal)
{
    if (!qobject_cast<CardModalViewController*>(modal))
        return;
    QPointer<CardModalViewController> self = this;
    const double from = pushedTranslation_;
    animateSpring(this, 0.58, 1.0, [self, from](double p) {
        if (!self)
            return;
        self->pushedTranslation_ = mix(from, 0.0, p);
        self->layoutCard();
    });
    // Gives the keyboard back to this card, which lies on top again.
    setFocus();
}

// Takes the same position as the two methods above, but at once and without animation.
void CardModalViewController::toggleIsBeingPushed(bool pushed)
{
    pushedTranslation_ = pushed ? CardMotion::pushedTranslation(height(), containerView_->height()) : 0.0;
    layoutCard();
}

void CardModalViewController::setWaiting(bool waiting)
{
    if (waiting == isWaiting_)
        return;
    isWaiting_ = waiting;
    if (waiting) {
        // Shown before fading in, whereas fading out hides it only when the spring is done. Both
        // directions start from the current alpha, so a quick change of mind does not flicker.
        waitingStage_->show();
        waitingStage_->raise();
        waitingStage_->startAnimating();
    }
    QPointer<CardModalViewController> self = this;
    const double from = waitingStage_->alpha;
    const double to = waiting ? 1.0 : 0.0;
    animateSpring(this, 0.36, 1.0,
        [self, from, to](double p) {
            if (!self)
                return;
            self->waitingStage_->alpha = mix(from, to, p);
            self->waitingStage_->update();
        },
        [self, waiting] {
            // If waiting is switched on again while the veil fades out, the old completion still
            // arrives; checking isWaiting_ keeps it from hiding a veil that is in use.
            if (!self || waiting || self->isWaiting_)
                return;
            self->waitingStage_->hide();
            self->waitingStage_->stopAnimating();
        });
}

void CardModalViewController::keyboardWillChangeFrame(const KeyboardFrameChange& change)
{
    if (!change.endFrame || !change.duration)
        return;
    // A host 720 high with the keyboard's top at 420 has an overlap of 300, so the card moves up
    // by 150 to y = 210, the middle of the space left. With the keyboard's top at 720 the overlap
    // is 0 and the card returns to the centre.
    const double overlap = height() - change.endFrame->top();
    isShowingKeyboard_ = overlap != 0.0;
    QPointer<CardModalViewController> self = this;
    const double from = verticalOffset_;
    const double to = -overlap / 2.0;
    animate(this, *change.duration, QEasingCurve::OutCubic, [self, from, to](double p) {
        if (!self)
            return;
        self->verticalOffset_ = mix(from, to, p);
        self->layoutCard();
    });
}

void CardModalViewController::setVerticalOffset(double offset, bool animated)
{
    // The keyboard has priority over verticalOffset_. An offset asked for meanwhile is dropped,
    // not kept for later.
    if (isShowingKeyboard_)
        return;
    QPointer<CardModalViewController> self = this;
    const double from = verticalOffset_;
    // Without animation the same path runs with a duration of 0.
    animateSpring(this, animated ? 0.42 : 0.0, 1.0, [self, from, offset](double p) {
        if (!self)
            return;
        self->verticalOffset_ = mix(from, offset, p);
        self->layoutCard();
    });
}

} // namespace VeskKit
