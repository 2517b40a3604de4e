#pragma once

#include "VeskKitCore/Notifications/ChangeSignal.h"

#include <QObject>

#include <concepts>
#include <functional>

namespace VeskKitCore {

// Announced at once on the main thread when the application font changes (the desktop's font setting or
// QApplication::setFont): the user's text size may have changed. Process-wide, like the font.
ChangeSignal& contentSizeCategoryChanges();

// Starts announcing those changes; idempotent. Observing installs it too.
void installContentSizeCategoryMonitor();

// Objects (views, in practice) that restyle themselves for the user's text size.
class AdaptiveType {
public:
    virtual ~AdaptiveType() = default;
    virtual void adaptToContentSize() = 0;
};

// Runs the handler once now and again on every change while the owner lives (the owner is held weakly);
// dropping the answer ends it.
[[nodiscard]] ScopedConnection observeContentSizeCategory(QObject* owner, std::function<void()> handler);

template <typename T>
    requires std::derived_from<T, QObject> && std::derived_from<T, AdaptiveType>
[[nodiscard]] ScopedConnection observeContentSizeCategory(T* adaptive)
{
    return observeContentSizeCategory(adaptive, [adaptive] { adaptive->adaptToContentSize(); });
}

} // namespace VeskKitCore
