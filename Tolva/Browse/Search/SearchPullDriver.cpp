#include "Tolva/Browse/Search/SearchPullDriver.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace Tolva {

SearchPullDriver::SearchPullDriver(QAbstractScrollArea* area, SearchPullTransition::Presentation presentation)
    : QObject(area), area_(area), transition_(std::move(presentation))
{
    rest_.setSingleShot(true);
    rest_.setInterval(restMilliseconds);
    connect(&rest_, &QTimer::timeout, this, &SearchPullDriver::letGo);
    area_->viewport()->installEventFilter(this);
}

bool SearchPullDriver::atTop() const
{
    const QScrollBar* bar = area_->verticalScrollBar();
    return !bar || bar->value() <= bar->minimum();
}

void SearchPullDriver::letGo()
{
    rest_.stop();
    if (!transition_.isInSession())
        return;
    const double offset = SearchPullTransition::normalisedOffset(-pull_);
    pull_ = 0.0;
    // Let go, the list springs back to its top as a glide would.
    transition_.endedDragging(offset, true);
    transition_.scrolled(SearchPullTransition::normalisedOffset(0.0));
    transition_.endedGliding();
}

bool SearchPullDriver::eventFilter(QObject* watched, QEvent* event)
{
    // Only wheels are looked at: the viewport's last events come while the list is already being taken apart.
    if (event->type() != QEvent::Wheel || watched != area_->viewport())
        return QObject::eventFilter(watched, event);
    const auto* wheel = static_cast<QWheelEvent*>(event);
    if (wheel->phase() == Qt::ScrollEnd) {
        letGo();
        return false;
    }
    // A touchpad gives pixels; a wheel's notch (120) counts as twenty points.
    const double delta = !wheel->pixelDelta().isNull() ? wheel->pixelDelta().y() : wheel->angleDelta().y() / 6.0;
    if (pull_ <= 0.0 && (delta <= 0.0 || !atTop()))
        return false;
    pull_ = std::max(0.0, pull_ + delta);
    transition_.scrolled(SearchPullTransition::normalisedOffset(-pull_));
    if (pull_ <= 0.0) {
        letGo();
        return true;
    }
    if (wheel->phase() == Qt::NoScrollPhase)
        rest_.start();
    // The list stays at its top while it is pulled.
    return true;
}

} // namespace Tolva
