#include "TolvaCore/Foundation/ExternalFolderProviding.h"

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
    // Never destroyed: a worker asking for the folder while the process ends must find a whole one.
    static const NoFolder* const noFolder = new NoFolder;
    return InstalledService<const ExternalFolderProviding>::orFallback(*noFolder);
}

void ExternalFolderProviding::install(const ExternalFolderProviding* provider)
{
    InstalledService<const ExternalFolderProviding>::install(provider);
}

} // namespace Tolva
