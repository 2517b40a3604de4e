#pragma once

#include <memory>

class QDialog;
class QWidget;

namespace Tolva {

class ExternalFolderManager;
struct PageFactories;
class SyncScreenLink;
namespace FileServer {
class FileServerSwitch;
}

// The sync and import sheets the window presents: the ways to add music, with the file server's switch
// and the library folder's name;
// and, over `link`, syncing with a nearby device: its setup sheet and the card above its library, whose
// menu opens the profile's configuration.
// A sync sheet over the window of `over`, window-modal, gone when it closes.
void presentSyncSheet(QDialog* sheet, QWidget* over);

void installSyncPages(PageFactories& pages, std::weak_ptr<FileServer::FileServerSwitch> fileServer,
                      std::weak_ptr<const ExternalFolderManager> folders, std::shared_ptr<SyncScreenLink> link = nullptr);

} // namespace Tolva
