#pragma once

#include <QEvent>
#include <QPersistentModelIndex>

class QAbstractItemView;

namespace Tolva {

// A press on the action button of a row or tile: a left press on the button marks its row pressed (and
// painted so), a release on the same row's button taps it, and any release ends the press. Double
// clicks on the button stay with it, so they never open the row. GUI thread only.
class ActionButtonPress {
public:
    enum class Outcome {
        notHandled, // the event is the row's
        handled,
        tapped, // handled, and the button was tapped
    };

    // Mouse presses, releases and double clicks; nothing else is looked at.
    static bool concerns(const QEvent& event)
    {
        const auto type = event.type();
        return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick;
    }
    // `onButton`: the event is on an enabled button of the row at `index`.
    Outcome handle(const QEvent& event, bool onButton, const QModelIndex& index, QAbstractItemView* view);
    bool isPressed(const QModelIndex& index) const { return pressed_.isValid() && pressed_ == index; }

private:
    QPersistentModelIndex pressed_;
};

} // namespace Tolva
