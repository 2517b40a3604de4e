/*
 * Helpers for existing widgets: finding a nested scroll area, telling a drag from a click, and
 * fading a loading spinner in and out. DragThreshold is fed either by its event filter or by
 * direct press, move and release calls, and both routes share the same two fields. setLoadingState
 * keeps no record of its own; it finds the spinner and the opacity effect again on the widgets at
 * each call.
 */
#include "TolvaUI/Resources/ViewUtilities.h"

#include "TolvaUI/Cells/CellPainting.h"
#include "TolvaUI/Theme/Theme.h"

#include "VeskKit/Motion/Animator.h"

#include <QAbstractScrollArea>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cmath>

namespace Tolva {

// Only children are tested, not the view itself, and siblings after the first child are not
// searched. A null view gives null.
QAbstractScrollArea* firstScrollView(QWidget* view)
{
    QWidget* current = view;
    while (current) {
        const auto children = current->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        if (children.isEmpty())
            return nullptr;
        QWidget* first = children.first();
        if (auto* area = qobject_cast<QAbstractScrollArea*>(first))
            return area;
        current = first;
    }
    return nullptr;
}

DragThreshold::DragThreshold(QWidget* view, double minimumMovement) : QObject(view), minimumMovement_(minimumMovement)
{
    if (view)
        view->installEventFilter(this);
}

void DragThreshold::press(const QPointF& point)
{
    initial_ = point;
    began_ = false;
}

// Answers true once per press. With a minimum of 10 and a press at (0, 0), a move to (6, 7)
// answers false because the axes are checked separately, and (10, 0) answers true. With the
// default minimum of 0 the first move begins the drag.
bool DragThreshold::move(const QPointF& point)
{
    if (began_ || !initial_)
        return false;
    const double dx = std::abs(point.x() - initial_->x());
    const double dy = std::abs(point.y() - initial_->y());
    if (minimumMovement_ <= dx || minimumMovement_ <= dy) {
        began_ = true;
        // From here initialLocation() is empty, so a caller that needs the starting point must
        // read it before this move. hasBegun() stays true until the next press or release.
        initial_.reset();
        return true;
    }
    return false;
}

void DragThreshold::release()
{
    initial_.reset();
    began_ = false;
}

bool DragThreshold::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: press(static_cast<QMouseEvent*>(event)->position()); break;
    case QEvent::MouseMove: move(static_cast<QMouseEvent*>(event)->position()); break;
    case QEvent::MouseButtonRelease: release(); break;
    default: break;
    }
    // The base filter lets the event through, so the widget still handles its own clicks. The
    // result of move() is dropped here; owners relying on the filter ask hasBegun().
    return QObject::eventFilter(watched, event);
}

namespace {

class LoadingSpinner : public QWidget {
public:
    explicit LoadingSpinner(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("loadingSpinner"));
        connect(&timer_, &QTimer::timeout, this, [this] {
            // Eight steps of 45 degrees at 100 ms make a full turn in 0.8 s; 315 + 45 wraps to 0.
            angle_ = (angle_ + 45) % 360;
            update();
        });
        timer_.start(100);
    }
    // Starts invisible; setLoadingState animates it and asks for the repaint.
    double alpha = 0.0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setOpacity(alpha);
        painter.translate(rect().center());
        painter.rotate(angle_);
        painter.translate(-rect().center());
        CellPainting::drawSpinner(painter, QRectF(rect()).center(), Theme::current().colors.text.primary);
    }

private:
    QTimer timer_;
    int angle_ = 0;
};

} // namespace

void setLoadingState(bool loading, QWidget* interactiveView, QWidget* containerView, QWidget* contentView)
{
    if (interactiveView)
        interactiveView->setAttribute(Qt::WA_TransparentForMouseEvents, loading);
    // A spinner left from an earlier call is reused, so repeated loading calls do not stack
    // several. Guarded pointers are used because the widgets may be destroyed while the animation
    // runs.
    QPointer<LoadingSpinner> spinner = containerView ? containerView->findChild<LoadingSpinner*>(QStringLiteral("loadingSpinner"),
                                                                                                Qt::FindDirectChildrenOnly)
                                                     : nullptr;
    if (loading && containerView && !spinner) {
        spinner = new LoadingSpinner(containerView);
        spinner->setGeometry(containerView->rect());
        spinner->show();
        spinner->raise();
    }
    QPointer<QGraphicsOpacityEffect> effect;
    if (contentView) {
        effect = qobject_cast<QGraphicsOpacityEffect*>(contentView->graphicsEffect());
        if (!effect) {
            // The view takes ownership of the effect and holds only one, so an effect of another
            // kind is replaced.
            effect = new QGraphicsOpacityEffect(contentView);
            effect->setOpacity(1.0);
            contentView->setGraphicsEffect(effect);
        }
    }
    // Starting from the present values lets a call made in mid-fade continue from there instead of
    // jumping.
    const double fromContent = effect ? effect->opacity() : 1.0;
    const double fromSpinner = spinner ? spinner->alpha : 0.0;
    VeskKit::animateSpring(containerView ? static_cast<QObject*>(containerView) : contentView, 0.24, 1.0,
                  [spinner, effect, loading, fromContent, fromSpinner](double t) {
                      if (spinner) {
                          spinner->alpha = VeskKit::mix(fromSpinner, loading ? 1.0 : 0.0, t);
                          spinner->update();
                      }
                      if (effect)
                          effect->setOpacity(VeskKit::mix(fromContent, loading ? 0.3 : 1.0, t));
                  },
                  [spinner, loading] {
                      // The spinner is removed only after its fade-out has finished.
                      if (!loading && spinner)
                          spinner->deleteLater();
                  });
}

} // namespace Tolva
