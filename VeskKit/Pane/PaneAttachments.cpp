/*
 * Links a screen to its pane's configuration and navigation controller without the screen's class
 * knowing of either. Both links sit in one small named QObject that is a child of the screen, so
 * it is deleted with the screen. The setters create it on the first non-null value, and the
 * getters only look it up.
 */
#include "VeskKit/Pane/PaneAttachments.h"

#include "VeskKit/Pane/PaneConfiguration.h"
#include "VeskKit/Pane/PaneWrapperViewController.h"
#include "VeskKit/Pane/PaneNavigationController.h"

#include <QAbstractScrollArea>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

namespace VeskKit {

namespace {

const QString holderName = QStringLiteral("veskKitPaneAttachments");

// The guarded pointers own nothing and turn null when their target is deleted. Without Q_OBJECT
// the class has no type of its own for findChild, so the object name is what identifies it.
class Attachments : public QObject {
public:
    explicit Attachments(QObject* owner) : QObject(owner) { setObjectName(holderName); }
    QPointer<QObject> configuration;
    QPointer<QObject> controller;
};

Attachments* attachments(const QWidget* screen, bool create)
{
    if (!screen)
        return nullptr;
    if (auto* found = screen->findChild<Attachments*>(holderName, Qt::FindDirectChildrenOnly))
        return found;
    return create ? new Attachments(const_cast<QWidget*>(screen)) : nullptr;
}

} // namespace

PaneConfiguration* paneConfiguration(const QWidget* screen)
{
    const Attachments* a = attachments(screen, false);
    return a ? qobject_cast<PaneConfiguration*>(a->configuration.data()) : nullptr;
}

void setPaneConfiguration(QWidget* screen, PaneConfiguration* configuration)
{
    // Detaching never creates a holder just to store null in it.
    if (Attachments* a = attachments(screen, configuration != nullptr))
        a->configuration = configuration;
}

PaneNavigationController* paneNavigationController(const QWidget* screen)
{
    const Attachments* a = attachments(screen, false);
    return a ? qobject_cast<PaneNavigationController*>(a->controller.data()) : nullptr;
}

void setPaneNavigationController(QWidget* screen, PaneNavigationController* controller)
{
    if (Attachments* a = attachments(screen, controller != nullptr))
        a->controller = controller;
}

void clearSelection(QWidget* screen)
{
    if (!screen)
        return;
    // The method is looked up first because invokeMethod prints a warning when it is missing.
    // Inherited methods count too.
    const QMetaObject* meta = screen->metaObject();
    if (meta->indexOfMethod("clearSelection()") >= 0)
        QMetaObject::invokeMethod(screen, "clearSelection", Qt::DirectConnection);
}

} // namespace VeskKit
