#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QByteArray>

#include <functional>
#include <optional>

namespace Tolva {

// The artwork of a song for an intents media item, as the image manager answers it. The artwork
// pipeline makes it and the launch hands it to the intents' handler.
class IntentArtworkProviding {
public:
    using Completion = std::function<void(std::optional<QByteArray> imageData)>;

    virtual ~IntentArtworkProviding() = default;

    // Answers on the provider's own schedule, once.
    virtual void artworkForIntent(const SongPtr& song, bool isArtist, bool isAlbum, Completion completion) = 0;
};

} // namespace Tolva
