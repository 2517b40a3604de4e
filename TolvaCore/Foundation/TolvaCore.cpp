#include "TolvaCore/Foundation/TolvaCore.h"

#include "TolvaCore/Foundation/ExternalFolderProviding.h"

#include "TolvaKernel/KernelStorage.h"

namespace Tolva::TolvaCore {

namespace {
std::optional<QUrl> chosenFolder()
{
    return ExternalFolderProviding::chosenFolder();
}
} // namespace

void reinstallMusicFolderProvider()
{
    KernelStorage::setMusicFolderProvider(chosenFolder);
}

void installMusicFolderProvider()
{
    // Looked at on every call rather than once per process: the kernel's provider may have been
    // removed since an earlier call.
    KernelStorage::setMusicFolderProviderIfNone(chosenFolder);
}

} // namespace Tolva::TolvaCore
