#include "TolvaCore/Foundation/TolvaCore.h"

#include "TolvaCore/Import/ExternalFolderProviding.h"

#include "TolvaKernel/KernelStorage.h"

#include <mutex>

namespace Tolva::TolvaCore {

void reinstallMusicFolderProvider()
{
    KernelStorage::setMusicFolderProvider([] { return ExternalFolderProviding::shared().currentFolderURL(); });
}

void installMusicFolderProvider()
{
    static std::once_flag once;
    std::call_once(once, reinstallMusicFolderProvider);
}

const QString& Notifications::artworkUpdateNeeded()
{
    static const QString name = QStringLiteral("Artwork update is needed.");
    return name;
}

} // namespace Tolva::TolvaCore
