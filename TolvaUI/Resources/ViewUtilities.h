#pragma once

#include <QObject>
#include <QPointF>
#include <QString>

#include <optional>

class QAbstractScrollArea;
class QWidget;

namespace Tolva {

// Follows the chain of first children: the first scroll area found on it, or none when a widget on the
// chain has no children.
QAbstractScrollArea* firstScrollView(QWidget* view);

// A drag that begins only once the pointer has moved a minimum distance along either axis; until then
// presses stay clicks. Installed as an event filter on the widget it watches.
class DragThreshold : public QObject {
public:
    explicit DragThreshold(QWidget* view, double minimumMovement = 0.0);

    double minimumMovement() const { return minimumMovement_; }
    void setMinimumMovement(double distance) { minimumMovement_ = distance; }
    // A flag the owner may keep; the threshold itself does not read it.
    bool lockHorizontal = false;

    bool hasBegun() const { return began_; }
    std::optional<QPointF> initialLocation() const { return initial_; }

    // The pointer's own steps, for callers that are not widgets.
    void press(const QPointF& point);
    // Answers true when this move begins the drag.
    bool move(const QPointF& point);
    void release();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double minimumMovement_;
    std::optional<QPointF> initial_;
    bool began_ = false;
};

// Shows or hides a loading state: the interactive widget takes no input while loading, the content
// fades to 0.3 and a spinner shows over the container.
void setLoadingState(bool loading, QWidget* interactiveView, QWidget* containerView, QWidget* contentView);

} // namespace Tolva
