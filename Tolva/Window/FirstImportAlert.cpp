/*
 * Checks a stored flag, reads the library folder's name on a background thread and comes back to
 * the main queue to open a message box with it. The window and the folder manager are held weakly
 * throughout, so either may go away between the steps and the alert is then dropped.
 */
#include "Tolva/Window/FirstImportAlert.h"

#include "TolvaCore/Foundation/SharedContainerDefaults.h"
#include "TolvaCore/Import/ExternalFolderManager.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QMessageBox>
#include <QPointer>

namespace Tolva::FirstImportAlert {

void showIfNeeded(QWidget* parent, std::weak_ptr<const ExternalFolderManager> folders,
                  const std::function<void(std::function<void()>)>& inBackground)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const auto& key = SharedContainerDefaults::didShowMacFirstImportAlert();
    if (VeskKitCore::Defaults::boolFor(key))
        return;
    // Set before the lookup starts, so a second call made while the name is still being read
    // returns above and cannot open a second box.
    VeskKitCore::Defaults::setBool(true, key);
    QPointer<QWidget> guarded(parent);
    auto lookUp = [guarded, folders = std::move(folders)] {
        const auto manager = folders.lock();
        if (!manager)
            return;
        // The folder's availability is a look at the disk.
        QString name = manager->folderDisplayName();
        // Widgets belong to the GUI thread, so the pointer to the parent is tested and used there,
        // not in the lookup.
        VeskKitCore::onMainQueue([guarded, name = std::move(name)] {
            if (guarded)
                present(guarded, name);
        });
    };
    if (inBackground)
        inBackground(std::move(lookUp));
    else
        VeskKitCore::inBackground(std::move(lookUp));
}

QMessageBox* present(QWidget* parent, const QString& folderName)
{
    using VeskKitCore::localizedString;
    auto* box = new QMessageBox(parent);
    // The box deletes itself once closed, so a caller must not keep the returned pointer past
    // that.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Information);
    box->setTextFormat(Qt::PlainText); // the folder's name is the user's text
    box->setText(localizedString(QStringLiteral("Alert.MacFirstImport.Title"), QStringLiteral("Library")));
    box->setInformativeText(localizedString(QStringLiteral("Alert.MacFirstImport.Message"), QStringLiteral("Library")).arg(folderName));
    box->addButton(localizedString(QStringLiteral("OK"), QStringLiteral("Localizable")), QMessageBox::AcceptRole);
    box->open();
    return box;
}

} // namespace Tolva::FirstImportAlert
