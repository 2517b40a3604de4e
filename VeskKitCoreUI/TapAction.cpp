/*
 * Keeps a button's click closure in a child object of that button. The setter swaps the closure
 * inside an existing holder, so the button keeps a single connection, while an empty closure
 * deletes the holder and the connection with it. The getter hands out a copy, empty for a null
 * button.
 */
#include "VeskKitCoreUI/TapAction.h"

#include <QAbstractButton>

namespace VeskKitCore {

namespace {

// Holds the closure with the button, so both go together.
class TapActionHolder : public QObject {
public:
    TapActionHolder(QAbstractButton* button, TapAction action) : QObject(button), action(std::move(action))
    {
        connect(button, &QAbstractButton::clicked, this, [this, button] {
            // A copy: the closure may replace itself while it runs.
            const TapAction run = this->action;
            run(*button);
        });
    }

    TapAction action;
};

TapActionHolder* holderOf(const QAbstractButton* button)
{
    // The holder class has no Q_OBJECT macro, so qobject_cast cannot single it out and
    // dynamic_cast is used.
    for (QObject* child : button->children()) {
        if (auto* holder = dynamic_cast<TapActionHolder*>(child))
            return holder;
    }
    return nullptr;
}

} // namespace

void setTapAction(QAbstractButton* button, TapAction action)
{
    if (!button)
        return;
    TapActionHolder* holder = holderOf(button);
    if (!action) {
        delete holder;
        return;
    }
    if (holder)
        holder->action = std::move(action);
    else
        new TapActionHolder(button, std::move(action));
}

TapAction tapAction(const QAbstractButton* button)
{
    const TapActionHolder* holder = button ? holderOf(button) : nullptr;
    return holder ? holder->action : TapAction();
}

} // namespace VeskKitCore
