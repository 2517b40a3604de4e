#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QByteArray>

#include <functional>
#include <optional>

namespace Tolva {

// The artwork of a song for an intents media item, as the image manager answers it. The artwork
// pipeline installs the real provider; until then there is no artwork.
class IntentArtworkProviding {
public:
    using Completion = std::function<void(std::optional<QByteArray> imageData)>;

    virtual ~IntentArtworkProviding() = default;

    // Answers on the provider's own schedule, once.
    virtual void artworkForIntent(const SongPtr& song, bool isArtist, bool isAlbum, Completion completion) = 0;

    static IntentArtworkProviding& shared();
    // nullptr goes back to no artwork. The provider must outlive its installation.
    static void install(IntentArtworkProviding* provider);
};

} // namespace Tolva
