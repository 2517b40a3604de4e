/*
 * Answers each artwork request with a handle that does nothing, and drops the completion without
 * running it.
 */
#include "TolvaUI/Cells/ArtworkProvider.h"

namespace Tolva {

namespace {
struct NoRequest final : PendingArtwork {
    void cancel() override {}
};
} // namespace

std::unique_ptr<PendingArtwork> PlaceholderArtworkProvider::requestArtwork(const MediaEntityPtr&, const QSizeF&, Completion)
{
    return std::make_unique<NoRequest>();
}

} // namespace Tolva
