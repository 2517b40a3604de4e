#include "Tolva/Browse/ClickOpens.h"

#include "Tolva/Common/FocusNavigationManager.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QMouseEvent>

namespace Tolva {

namespace {

bool movesTheCurrentItem(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End: return true;
    default: return false;
    }
}

// A click without a modifier that extends the selection opens the item, and Return too when asked (the
// view's own `activated` also fires on a double click, which would open it twice). A key that moves the
// current item lets the window preview it in the next pane once the keyboard rests.
class ClickOpens : public QObject {
public:
    ClickOpens(QAbstractItemView* view, std::function<void(int row)> open, bool withReturn)
        : QObject(view), view_(view), viewport_(view->viewport()), open_(std::move(open)), withReturn_(withReturn)
    {
        view->installEventFilter(this);
        viewport_->installEventFilter(this);
        connect(view, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
            if (!index.isValid() || (releaseModifiers_ & (Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier)))
                return;
            if (FocusNavigationManager* manager = FocusNavigationManager::of(view_))
                manager->itemOpened(view_);
            open_(index.row());
        });
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The view tells of the click from inside the release, after this. (The view is not asked for its
        // viewport here: a view being destroyed still passes events through.)
        if (watched == viewport_ && event->type() == QEvent::MouseButtonRelease)
            releaseModifiers_ = static_cast<QMouseEvent*>(event)->modifiers();
        if (watched != view_ || event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (movesTheCurrentItem(key->key())) {
            // The preview waits a moment: by then the view has moved its current item.
            if (FocusNavigationManager* manager = FocusNavigationManager::of(view_))
                manager->schedulePreview();
            return false;
        }
        if (!withReturn_ || (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || (key->modifiers() & ~Qt::KeypadModifier))
            return false;
        const QModelIndex current = view_->currentIndex();
        if (!current.isValid())
            return false;
        open_(current.row());
        return true;
    }

private:
    QAbstractItemView* view_;
    QObject* viewport_;
    std::function<void(int row)> open_;
    bool withReturn_;
    Qt::KeyboardModifiers releaseModifiers_;
};

} // namespace

void opensOnClickAndReturn(QAbstractItemView* view, std::function<void(int row)> open)
{
    new ClickOpens(view, std::move(open), true);
}

void opensOnClick(QAbstractItemView* view, std::function<void(int row)> open)
{
    new ClickOpens(view, std::move(open), false);
}

} // namespace Tolva
