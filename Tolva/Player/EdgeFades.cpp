/*
 * Works out which edges fade from a scroll position, turns that into a gradient, and sets it as
 * the widget's opacity mask. EdgeFades redoes this when the followed scroll bar moves or changes
 * range, when the content is resized and when another area is followed.
 */
#include "Tolva/Player/EdgeFades.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>

namespace Tolva {

EdgeFadeState edgeFadeState(double offset, double contentExtent, double viewExtent)
{
    // With 1000 of content in a view of 400, offset 0 fades the bottom alone and 600 the top
    // alone; unscrolled content that fits fades neither.
    EdgeFadeState state;
    state.top = offset > 0;
    state.bottom = offset < contentExtent - viewExtent;
    return state;
}

QLinearGradient edgeFadeMask(EdgeFadeState state, double height)
{
    QLinearGradient mask(0, 0, 0, std::max(height, 1.0));
    // A height of 420 gives 0.1; at 60 the 0.7 is capped at 0.5, so the two opaque stops meet
    // instead of crossing.
    const double f = std::min(edgeFadeLength / std::max(height, 1.0), 0.5);
    mask.setColorAt(0, state.top ? Qt::transparent : Qt::black);
    mask.setColorAt(f, Qt::black);
    mask.setColorAt(1 - f, Qt::black);
    mask.setColorAt(1, state.bottom ? Qt::transparent : Qt::black);
    return mask;
}

EdgeFades::EdgeFades(QWidget* content) : QObject(content), content_(content), effect_(new QGraphicsOpacityEffect(content))
{
    // The effect's own default is 0.7, which would dim everything.
    effect_->setOpacity(1);
    content_->setGraphicsEffect(effect_);
    content_->installEventFilter(this);
    follow(nullptr);
}

void EdgeFades::follow(QAbstractScrollArea* area)
{
    disconnect(valueChanges_);
    disconnect(rangeChanges_);
    area_ = area;
    if (area_) {
        QScrollBar* bar = area_->verticalScrollBar();
        valueChanges_ = connect(bar, &QScrollBar::valueChanged, this, &EdgeFades::refresh);
        rangeChanges_ = connect(bar, &QScrollBar::rangeChanged, this, &EdgeFades::refresh);
    }
    refresh();
}

bool EdgeFades::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == content_ && event->type() == QEvent::Resize)
        refresh();
    return QObject::eventFilter(watched, event);
}

void EdgeFades::refresh()
{
    if (area_) {
        const QScrollBar* bar = area_->verticalScrollBar();
        // Qt's range leaves out one page, so adding pageStep restores the content's height: 0 to
        // 600 with a page of 400 gives 1000.
        state_ = edgeFadeState(bar->value() - bar->minimum(), bar->maximum() - bar->minimum() + bar->pageStep(), bar->pageStep());
    } else {
        state_ = {true, true};
    }
    effect_->setOpacityMask(edgeFadeMask(state_, content_->height()));
}

} // namespace Tolva
