#pragma once

#include <QString>

#include <functional>
#include <memory>

class QMessageBox;
class QWidget;

namespace Tolva {

class ExternalFolderManager;

// Once per installation, after the first import that added songs: an alert naming the library folder the
// songs are kept in. GUI thread; the folder's name is read off it.
namespace FirstImportAlert {

// Marks the alert shown ("didShowMacFirstImportAlert") and shows it over `parent`, unless it was shown
// before. `inBackground` runs the lookup of the name in `folders` (none: the thread pool); with the
// manager gone by then, no alert.
void showIfNeeded(QWidget* parent, std::weak_ptr<const ExternalFolderManager> folders,
                  const std::function<void(std::function<void()>)>& inBackground = {});

// The alert itself, window-modal and never blocking.
QMessageBox* present(QWidget* parent, const QString& folderName);

} // namespace FirstImportAlert
} // namespace Tolva
