#pragma once

#include "VeskKitCore/Notifications/NotificationCenter.h"

#include <QObject>

#include <concepts>
#include <functional>

namespace VeskKitCore {

// Posted on the default centre, on the main thread, when the application font changes (the desktop's
// font setting or QApplication::setFont): the user's text size may have changed.
const QString& contentSizeCategoryDidChangeNotification(); // "ContentSizeCategoryDidChange"

// Starts posting that notification; idempotent. Observing installs it too.
void installContentSizeCategoryMonitor();

// Objects (views, in practice) that restyle themselves for the user's text size.
class AdaptiveType {
public:
    virtual ~AdaptiveType() = default;
    virtual void adaptToContentSize() = 0;
};

// Runs the handler once now and again on every change while the owner lives (the owner is held weakly);
// dropping the answer ends it.
[[nodiscard]] NotificationObservation observeContentSizeCategory(QObject* owner, std::function<void()> handler);

template <typename T>
    requires std::derived_from<T, QObject> && std::derived_from<T, AdaptiveType>
[[nodiscard]] NotificationObservation observeContentSizeCategory(T* adaptive)
{
    return observeContentSizeCategory(adaptive, [adaptive] { adaptive->adaptToContentSize(); });
}

} // namespace VeskKitCore
