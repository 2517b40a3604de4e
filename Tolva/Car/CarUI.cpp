/*
 * Stateless helpers through which templates are shown and marked. Calls that change navigation hop
 * to the GUI thread first and check their conditions there, and the markers are read from and
 * written to a template's user info map.
 */
#include "Tolva/Car/CarUI.h"

#include "Tolva/Car/CarTemplates.h"

#include "VeskKitCore/Dispatch/Dispatch.h"

#include <QPointer>

namespace Tolva::Car::CarUI {

void push(std::shared_ptr<CarTemplate> pushed, CarInterfaceController* controller)
{
    QPointer<CarInterfaceController> guarded(controller);
    if (!VeskKitCore::isMainThread()) {
        // Queues the whole call again, so depth and presented template are judged when it runs.
        // The guarded pointer turns null if the controller dies in between, and the push is
        // dropped.
        VeskKitCore::onMainQueue([pushed, guarded] { push(pushed, guarded.data()); });
        return;
    }
    if (!guarded || guarded->presentedTemplate())
        return;
    // The root counts too: with four templates on the stack a push makes five, and the next one is
    // refused.
    if (int(guarded->templates().size()) < maximumStackDepth)
        guarded->pushTemplate(std::move(pushed));
}

void setRoot(std::shared_ptr<CarTemplate> root, CarInterfaceController* controller)
{
    QPointer<CarInterfaceController> guarded(controller);
    if (!VeskKitCore::isMainThread()) {
        VeskKitCore::onMainQueue([root, guarded] { setRoot(root, guarded.data()); });
        return;
    }
    if (guarded)
        guarded->setRootTemplate(std::move(root));
}

void performOnMain(std::function<void()> work)
{
    if (VeskKitCore::isMainThread())
        work();
    else
        VeskKitCore::onMainQueue(std::move(work));
}

void setLibrarySection(std::optional<LibrarySection> section, CarTemplate& target)
{
    // Edits a copy and stores it back, which leaves the other marker in place. Storing user info
    // emits no changed signal.
    QVariantMap info = target.userInfo();
    if (section)
        info.insert(QString::fromLatin1(librarySectionKey), rawValue(*section));
    else
        info.remove(QString::fromLatin1(librarySectionKey));
    target.setUserInfo(info);
}

void setPlaceholder(bool placeholder, CarTemplate& target)
{
    QVariantMap info = target.userInfo();
    info.insert(QString::fromLatin1(placeholderKey), placeholder);
    target.setUserInfo(info);
}

bool isPlaceholder(const CarTemplate& target)
{
    const QVariant value = target.userInfo().value(QString::fromLatin1(placeholderKey));
    // A missing marker gives an invalid value and counts as false, as does a value of another type
    // that would convert to true.
    return value.typeId() == QMetaType::Bool && value.toBool();
}

std::optional<LibrarySection> librarySection(const CarTemplate& target)
{
    const QVariant value = target.userInfo().value(QString::fromLatin1(librarySectionKey));
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return librarySectionFromRawValue(value.toString());
}

} // namespace Tolva::Car::CarUI
