/*
 * Turns Qt's font change event into one process-wide signal. An event filter on the application
 * object announces the change, and observers connect to the signal; observing also installs the
 * filter, moving to the main thread when called from another.
 */
#include "VeskKitCoreUI/ContentSizeCategory.h"

#include "VeskKitCore/Dispatch/Dispatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

namespace VeskKitCore {

ChangeSignal& contentSizeCategoryChanges()
{
    // Never destroyed: receivers may outlive the statics' end.
    static auto* changes = new ChangeSignal;
    return *changes;
}

namespace {

class ContentSizeCategoryMonitor : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt also sends the change to every widget; the application's own copy is the one to announce.
        if (event->type() == QEvent::ApplicationFontChange && watched == QCoreApplication::instance())
            contentSizeCategoryChanges().announce();
        return QObject::eventFilter(watched, event);
    }
};

void installOnMainThread()
{
    // Becomes null when the application deletes the monitor, its child, so a later application
    // object gets a new one. Without an application nothing is installed, and a later call tries
    // again.
    static QPointer<ContentSizeCategoryMonitor> monitor;
    QCoreApplication* app = QCoreApplication::instance();
    if (monitor || !app)
        return;
    monitor = new ContentSizeCategoryMonitor(app);
    app->installEventFilter(monitor);
}

} // namespace

void installContentSizeCategoryMonitor()
{
    if (isMainThread())
        installOnMainThread();
    else
        onMainQueue(installOnMainThread);
}

ScopedConnection observeContentSizeCategory(QObject* owner, std::function<void()> handler)
{
    installContentSizeCategoryMonitor();
    if (!owner)
        return {};
    // With the owner as context, Qt drops the connection when the owner is destroyed. A null owner
    // has returned above, without running the handler.
    ScopedConnection connection(QObject::connect(&contentSizeCategoryChanges(), &ChangeSignal::changed, owner, handler));
    handler();
    return connection;
}

} // namespace VeskKitCore
