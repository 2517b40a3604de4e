#pragma once

#include "TolvaUI/Cells/ArtworkProvider.h"

#include <memory>

namespace VeskKitCore {
class SerialQueue;
}

namespace Tolva {

class ImageManager;

// Rows and tiles get their artwork from the artwork pipeline's image manager: a memory hit answers at
// once, a miss later on the GUI thread. Songs ask for their own artwork, albums and artists for that of
// their first song; playlists keep their placeholder. A library album or artist that does not hold its
// songs yet reads them off the GUI thread, one entity at a time (each read takes one of the library's few
// readers, which the painting of rows asks for too), and answers later. Asked on the GUI thread.
class ImageManagerArtworkProvider final : public ArtworkProvider {
public:
    explicit ImageManagerArtworkProvider(std::shared_ptr<ImageManager> images);
    ~ImageManagerArtworkProvider() override;

    std::unique_ptr<PendingArtwork> requestArtwork(const MediaEntityPtr& entity, const QSizeF& size,
                                                   Completion completion) override;
    // The image manager's own.
    ArtworkEvents* events() const override;

private:
    std::shared_ptr<ImageManager> images_;
    // The reads of entities' songs; its work holds nothing of the provider's.
    std::unique_ptr<VeskKitCore::SerialQueue> songReads_;
};

} // namespace Tolva
