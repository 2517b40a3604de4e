#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QImage>
#include <QSizeF>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace Tolva {

// One artwork request: a song's own artwork, its album's or its album artist's, at a size in points
// (none: full size).
struct ArtworkRequest {
    enum class Kind { song, album, artist };
    Kind kind = Kind::song;
    SongPtr song;
    QUrl url; // used when there is no song: an asset URL
    std::optional<QSizeF> size;
    bool reload = false;           // skip the caches and the remembered absence
    bool fromNearbyDevice = false; // the song belongs to a nearby device's library
};

// Called once on the GUI thread with the image (or none) and the request's base URL, which callers
// compare with what they still show. Hold the receiver weakly (QPointer, weak_ptr).
using ArtworkCompletion = std::function<void(const std::optional<QImage>& image, const QUrl& baseUrl)>;

// A request in flight; cancelling it before its search ends means no completion.
class ArtworkOperation {
public:
    void cancel() { cancelled_ = true; }
    bool isCancelled() const { return cancelled_.load(); }

private:
    std::atomic<bool> cancelled_{false};
};

// What a delegate gets at once: the image on a memory hit (or a known absence, `isFinal` with no
// image); otherwise nothing yet, the placeholder is drawn, and the completion comes later.
struct ArtworkAnswer {
    std::optional<QImage> image;
    bool isFinal = false;
    std::shared_ptr<ArtworkOperation> operation;
};

} // namespace Tolva
