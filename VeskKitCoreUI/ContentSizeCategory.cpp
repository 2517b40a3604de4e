#include "VeskKitCoreUI/ContentSizeCategory.h"

#include "VeskKitCore/Dispatch/Dispatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

namespace VeskKitCore {

const QString& contentSizeCategoryDidChangeNotification()
{
    static const QString name = QStringLiteral("ContentSizeCategoryDidChange");
    return name;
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
            NotificationCenter::defaultCenter().post(contentSizeCategoryDidChangeNotification());
        return QObject::eventFilter(watched, event);
    }
};

void installOnMainThread()
{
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

NotificationObservation observeContentSizeCategory(QObject* owner, std::function<void()> handler)
{
    installContentSizeCategoryMonitor();
    QPointer<QObject> weakOwner(owner);
    NotificationObservation observation = NotificationCenter::defaultCenter().addObserver(
        contentSizeCategoryDidChangeNotification(), nullptr, [weakOwner, handler](const Notification&) {
            if (weakOwner)
                handler();
        });
    if (weakOwner)
        handler();
    return observation;
}

} // namespace VeskKitCore
