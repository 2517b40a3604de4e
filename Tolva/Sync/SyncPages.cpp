#include "Tolva/Sync/SyncPages.h"

#include "Tolva/Sync/ImportInfoViewController.h"
#include "Tolva/Window/WindowServices.h"

#include "TolvaCore/Import/ExternalFolderManager.h"

namespace Tolva {

void installSyncPages(PageFactories& pages, std::weak_ptr<FileServer::FileServerSwitch> fileServer)
{
    pages.importHelp = [fileServer](const WindowServices& services) -> QWidget* {
        ImportInfoViewController::Actions actions;
        actions.perform = services.perform;
        actions.fileServer = fileServer;
        actions.musicFolderName = [] { return ExternalFolderManager::shared().folderDisplayName(); };
        return new ImportInfoViewController(std::move(actions));
    };
}

} // namespace Tolva
