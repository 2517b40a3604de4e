/*
 * Keeps a widget's mask equal to the area of its accepted descendants, so clicks elsewhere reach
 * what lies behind. A TouchPassThrough is a child object of the widget it serves, which therefore
 * owns it. It filters the events of that widget and its direct children and calls update() when
 * geometry, visibility, enabled state or the child list changes.
 */
#include "VeskKit/Views/TouchPassThrough.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QChildEvent>
#include <QEvent>
#include <QRegion>

namespace VeskKit {

TouchPassThrough::TouchPassThrough(QWidget* widget, Accepts accepts)
    : QObject(widget), widget_(widget), accepts_(std::move(accepts))
{
    if (!accepts_)
        accepts_ = [](const QWidget* child) { return child->isVisible() && child->isEnabled(); };
    widget->installEventFilter(this);
    for (QObject* child : widget->children())
        watch(child);
    update();
}

void TouchPassThrough::watch(QObject* child)
{
    // ChildAdded can arrive while the child is still under construction, so nothing beyond
    // isWidgetType() is asked.
    if (child && child->isWidgetType())
        child->installEventFilter(this);
}

void TouchPassThrough::update()
{
    // The flag stops recursion should changing the mask or attribute send an event that
    // eventFilter() answers with update().
    if (!widget_ || updating_)
        return;
    updating_ = true;
    QRegion region;
    // Accepted widgets may sit deeper (a button inside a row): their place counts in this widget.
    for (QWidget* child : widget_->findChildren<QWidget*>()) {
        // A button at (10, 10) in a row at (100, 0) counts at (110, 10).
        if (!child->isWindow() && accepts_(child) && child->isVisibleTo(widget_))
            region += QRect(child->mapTo(widget_.data(), QPoint(0, 0)), child->size());
    }
    region &= widget_->rect();
    // With no accepted area the mouse attribute lets clicks through and the mask is dropped.
    widget_->setAttribute(Qt::WA_TransparentForMouseEvents, region.isEmpty());
    if (region.isEmpty())
        widget_->clearMask();
    else
        widget_->setMask(region);
    updating_ = false;
}

bool TouchPassThrough::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        watch(static_cast<QChildEvent*>(event)->child());
        update();
        break;
    case QEvent::ChildRemoved:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::EnabledChange:
        update();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

TouchTransparentView::TouchTransparentView(QWidget* parent) : QWidget(parent)
{
    new TouchPassThrough(this);
}

TouchTransparentStackView::TouchTransparentStackView(Qt::Orientation orientation, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QBoxLayout(orientation == Qt::Horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, this);
    layout->setContentsMargins(0, 0, 0, 0);
    new TouchPassThrough(this);
}

TouchTransparentScrollView::TouchTransparentScrollView(QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    // The viewport is what covers the area; its children are the content.
    new TouchPassThrough(viewport(), [this](const QWidget* child) {
        // The content widget can span the whole viewport and would then fill the mask, so it is
        // left out; its descendants still count.
        return child != widget() && child->isVisible() && child->isEnabled();
    });
}

ButtonTouchableView::ButtonTouchableView(QWidget* parent) : QWidget(parent)
{
    new TouchPassThrough(this, [this](const QWidget* child) {
        // Disabling this view lets everything through, while a disabled button still holds its
        // place in the mask.
        return isEnabled() && qobject_cast<const QAbstractButton*>(child) && child->isVisible();
    });
}

} // namespace VeskKit
