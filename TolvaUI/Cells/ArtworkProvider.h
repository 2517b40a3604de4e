#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QImage>
#include <QSizeF>

#include <functional>
#include <memory>

namespace Tolva {

class ArtworkEvents;

// A request for artwork in flight; cancelling it means its completion never runs.
class PendingArtwork {
public:
    virtual ~PendingArtwork() = default;
    virtual void cancel() = 0;
};

// Where rows and tiles get artwork. The launch makes one over the artwork pipeline's image manager and
// hands it to the window, which hands it to each row model, page and card it makes.
// Completions run on the GUI thread with a decoded image (null for none).
class ArtworkProvider {
public:
    using Completion = std::function<void(const QImage&)>;
    virtual ~ArtworkProvider() = default;
    virtual std::unique_ptr<PendingArtwork> requestArtwork(const MediaEntityPtr& entity, const QSizeF& size,
                                                           Completion completion) = 0;
    // What tells the rows that shown artwork may be stale (main thread); none: nothing does.
    virtual ArtworkEvents* events() const { return nullptr; }
};

// Answers every request with no image, so rows keep their placeholders.
class PlaceholderArtworkProvider final : public ArtworkProvider {
public:
    std::unique_ptr<PendingArtwork> requestArtwork(const MediaEntityPtr& entity, const QSizeF& size,
                                                   Completion completion) override;
};

} // namespace Tolva
