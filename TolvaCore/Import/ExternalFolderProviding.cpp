/*
 * Readers reach the chosen-folder provider through one process-wide slot, and a fallback that
 * reports no folder answers when none is installed.
 */
#include "TolvaCore/Import/ExternalFolderProviding.h"

#include "TolvaCore/Foundation/InstalledService.h"

namespace Tolva {

namespace {
class NoFolder final : public ExternalFolderProviding {
public:
    std::optional<QUrl> currentFolderURL() const override { return std::nullopt; }
};
} // namespace

const ExternalFolderProviding& ExternalFolderProviding::shared()
{
    // Static because the returned reference may be to this object, which must outlive the call.
    static const NoFolder noFolder;
    return InstalledService<const ExternalFolderProviding>::orFallback(noFolder);
}

void ExternalFolderProviding::install(const ExternalFolderProviding* provider)
{
    InstalledService<const ExternalFolderProviding>::install(provider);
}

} // namespace Tolva
