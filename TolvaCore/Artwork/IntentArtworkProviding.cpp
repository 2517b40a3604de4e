/*
 * Gives callers one process-wide source of intent artwork: the installed provider or, failing
 * that, a fallback that answers with no image, inside the call itself.
 */
#include "TolvaCore/Artwork/IntentArtworkProviding.h"

#include "TolvaCore/Foundation/InstalledService.h"

namespace Tolva {

namespace {
class NoArtwork final : public IntentArtworkProviding {
public:
    void artworkForIntent(const SongPtr&, bool, bool, Completion completion) override { completion(std::nullopt); }
};
} // namespace

IntentArtworkProviding& IntentArtworkProviding::shared()
{
    // Static, so the returned reference outlives the call.
    static NoArtwork noArtwork;
    return InstalledService<IntentArtworkProviding>::orFallback(noArtwork);
}

void IntentArtworkProviding::install(IntentArtworkProviding* provider)
{
    InstalledService<IntentArtworkProviding>::install(provider);
}

} // namespace Tolva
