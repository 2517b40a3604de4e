/*
 * Keeps press and lift closures on a button without subclassing it. Each closure sits in an
 * ActionHolder, a child object of the button with a fixed object name, so setters and getters find
 * it again by name and the button's destruction frees it. The holder connects once, to pressed()
 * or released(), and reads its current closure at each signal.
 */
#include "VeskKit/Views/ButtonActions.h"

#include <QAbstractButton>

namespace VeskKit {

namespace {

constexpr const char* touchDownProperty = "veskKitTouchDownAction";
constexpr const char* touchLiftProperty = "veskKitTouchLiftAction";

class ActionHolder : public QObject {
public:
    ActionHolder(QAbstractButton* button, const char* name, VeskKitCore::TapAction action)
        : QObject(button), action(std::move(action))
    {
        setObjectName(QString::fromLatin1(name));
        // pressed() comes before clicked(), released() before clicked() too: lifts run before taps.
        const bool down = qstrcmp(name, touchDownProperty) == 0;
        // The local copy keeps the closure alive when it replaces or clears its own action while
        // running.
        auto run = [this, button] {
            const VeskKitCore::TapAction copy = this->action;
            if (copy)
                copy(*button);
        };
        if (down)
            connect(button, &QAbstractButton::pressed, this, run);
        else
            connect(button, &QAbstractButton::released, this, run);
    }
    VeskKitCore::TapAction action;
};

// The name is what identifies a holder, so no other direct child of the button may use it. A null
// button yields null, which the getters turn into an empty closure.
ActionHolder* holder(const QAbstractButton* button, const char* name)
{
    return button ? button->findChild<ActionHolder*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly) : nullptr;
}

void setAction(QAbstractButton* button, const char* name, VeskKitCore::TapAction action)
{
    if (!button)
        return;
    ActionHolder* existing = holder(button, name);
    if (!action) {
        delete existing;
        return;
    }
    // Swapping the closure in place keeps the one connection; a second holder would run both.
    if (existing)
        existing->action = std::move(action);
    else
        new ActionHolder(button, name, std::move(action));
}

} // namespace

void setTouchDownAction(QAbstractButton* button, VeskKitCore::TapAction action)
{
    setAction(button, touchDownProperty, std::move(action));
}

VeskKitCore::TapAction touchDownAction(const QAbstractButton* button)
{
    const ActionHolder* h = holder(button, touchDownProperty);
    return h ? h->action : VeskKitCore::TapAction();
}

void setTouchLiftAction(QAbstractButton* button, VeskKitCore::TapAction action)
{
    setAction(button, touchLiftProperty, std::move(action));
}

VeskKitCore::TapAction touchLiftAction(const QAbstractButton* button)
{
    const ActionHolder* h = holder(button, touchLiftProperty);
    return h ? h->action : VeskKitCore::TapAction();
}

} // namespace VeskKit
