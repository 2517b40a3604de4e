#include "TolvaUI/Cells/ArtworkProvider.h"

namespace Tolva {

namespace {
struct NoRequest final : PendingArtwork {
    void cancel() override {}
};

std::shared_ptr<ArtworkProvider>& providerStorage()
{
    static std::shared_ptr<ArtworkProvider> provider = std::make_shared<PlaceholderArtworkProvider>();
    return provider;
}
} // namespace

std::shared_ptr<ArtworkProvider> ArtworkProvider::shared()
{
    return providerStorage();
}

void ArtworkProvider::setShared(std::shared_ptr<ArtworkProvider> provider)
{
    providerStorage() = provider ? std::move(provider) : std::make_shared<PlaceholderArtworkProvider>();
}

std::unique_ptr<PendingArtwork> PlaceholderArtworkProvider::requestArtwork(const MediaEntityPtr&, const QSizeF&, Completion)
{
    return std::make_unique<NoRequest>();
}

} // namespace Tolva
