#include "Tolva/Compact/CompactPlayerScreen.h"

#include "TolvaUI/Text/LibraryUI.h"
#include "TolvaUI/Theme/Theme.h"

#include "VeskKit/Motion/Animator.h"
#include "VeskKit/Views/TouchPassThrough.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

namespace Tolva {

CompactPlayerScreen::CompactPlayerScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Player"));
    card_ = new QWidget(this);
    card_->setObjectName(QStringLiteral("PlayerCard"));
    card_->installEventFilter(this);
    // Clicks outside the card reach the library under it.
    new VeskKit::TouchPassThrough(this);
}

void CompactPlayerScreen::setExpansionDelegate(PlayerExpansionDelegate* delegate, QObject* lifetime)
{
    delegate_ = delegate;
    delegateLifetime_ = lifetime;
}

void CompactPlayerScreen::setSuppressingMinimizedCardShadow(bool suppressing)
{
    suppressesShadow_ = suppressing;
    card_->update();
}

QRect CompactPlayerScreen::cardGeometry(double progress) const
{
    const double miniHeight = std::min(double(height()), LibraryUI::current().bottomContentInset);
    const double top = VeskKit::mix(height() - miniHeight, 0.0, std::clamp(progress, 0.0, 1.0));
    return QRect(0, int(top), width(), height() - int(top));
}

void CompactPlayerScreen::setExpansionProgress(double progress, bool isFinal)
{
    progress_ = progress;
    card_->setGeometry(cardGeometry(progress));
    if (PlayerExpansionDelegate* expansion = delegate())
        expansion->playerExpansionChanged(isFinal, progress);
}

void CompactPlayerScreen::animateTo(double target)
{
    if (animation_)
        animation_->stop();
    if (target > progress_) {
        if (PlayerExpansionDelegate* expansion = delegate();
            expansion && !expansion->playerViewIsTransitioning() && expansion->didFinishInitialAppear()) {
            expansion->setPlayerViewIsTransitioning(true);
            expansion->prepareLibrarySnapshot();
        }
    }
    const double from = progress_;
    QPointer<CompactPlayerScreen> self(this);
    animation_ = VeskKit::animateSpring(
        this, 0.4, 1.0,
        [self, from, target](double p) {
            if (self && p < 1.0)
                self->setExpansionProgress(VeskKit::mix(from, target, p), false);
        },
        [self, target] {
            if (self)
                self->setExpansionProgress(target, true);
        });
}

void CompactPlayerScreen::toggle(bool expanded)
{
    animateTo(expanded ? 1.0 : 0.0);
}

void CompactPlayerScreen::animateBackdropBlur(bool expanding)
{
    animateTo(expanding ? 1.0 : 0.0);
}

void CompactPlayerScreen::resizeEvent(QResizeEvent*)
{
    card_->setGeometry(cardGeometry(progress_));
}

bool CompactPlayerScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != card_)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonRelease) {
        toggle(progress_ < 1.0);
        return true;
    }
    if (event->type() == QEvent::Paint) {
        QPainter painter(card_);
        const Theme theme = Theme::current();
        painter.fillRect(card_->rect(), theme.colors.alternateCellBackground);
        if (!suppressesShadow_)
            painter.fillRect(QRect(0, 0, card_->width(), 1), theme.colors.separator);
        painter.setPen(theme.colors.text.secondary);
        painter.drawText(card_->rect(), Qt::AlignCenter, QStringLiteral("\u25B6"));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace Tolva
