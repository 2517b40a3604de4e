/*
 * Tracks one press from button down to release and tells the caller whether the event was used or
 * completed a tap. The pressed row is a persistent index, so it follows its row as the model
 * changes; if the row is removed, the index turns invalid and the release is reported as not
 * handled.
 */
#include "TolvaUI/Cells/ActionButtonPress.h"

#include <QAbstractItemView>
#include <QMouseEvent>

namespace Tolva {

ActionButtonPress::Outcome ActionButtonPress::handle(const QEvent& event, bool onButton, const QModelIndex& index,
                                                     QAbstractItemView* view)
{
    switch (event.type()) {
    case QEvent::MouseButtonPress:
        if (!onButton || static_cast<const QMouseEvent&>(event).button() != Qt::LeftButton)
            return Outcome::notHandled;
        pressed_ = index;
        if (view)
            view->update(index);
        return Outcome::handled;
    case QEvent::MouseButtonRelease: {
        if (!pressed_.isValid())
            return Outcome::notHandled;
        const bool tapped = pressed_ == index && onButton;
        const QModelIndex pressed = pressed_;
        // Cleared before the update so that the repaint finds the row released.
        pressed_ = QPersistentModelIndex();
        if (view)
            view->update(pressed);
        return tapped ? Outcome::tapped : Outcome::handled;
    }
    case QEvent::MouseButtonDblClick:
        return onButton ? Outcome::handled : Outcome::notHandled;
    default:
        return Outcome::notHandled;
    }
}

} // namespace Tolva
