/*
 * Turns an entity into an image request and returns a handle whose destruction cancels whatever is
 * still running. An entity whose songs are at hand is asked for directly on the GUI thread, and
 * the completion may run before requestArtwork returns. An album or artist that still has to read
 * its songs goes through the serial queue first, then back to the GUI thread, where the image
 * manager is asked. An entity that yields no request gets a null image through the same
 * completion.
 */
#include "TolvaUI/Cells/ImageManagerArtworkProvider.h"

#include "TolvaCore/Artwork/ImageManager.h"
#include "TolvaCore/Foundation/CoreLabels.h"
#include "TolvaCore/Library/Entities/DatabaseAlbum.h"
#include "TolvaCore/Library/Entities/DatabaseArtist.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/SerialQueue.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

namespace Tolva {

namespace {

// Dropping the handle cancels the operation, so the caller must keep it for as long as it wants
// the answer.
class PendingImage final : public PendingArtwork {
public:
    explicit PendingImage(std::shared_ptr<ArtworkOperation> operation) : operation_(std::move(operation)) {}
    ~PendingImage() override { cancel(); }
    void cancel() override
    {
        if (operation_)
            operation_->cancel();
    }

private:
    std::shared_ptr<ArtworkOperation> operation_;
};

// An album's or artist's songs read off the GUI thread before the image is asked for. GUI thread.
class PendingSongs final : public PendingArtwork {
public:
    // Owned by the handle and held weakly by the queued work, so its expiry tells the work that
    // the row is gone. The operation stays null until the songs are read and the image manager
    // leaves an answer pending.
    struct State {
        bool cancelled = false;
        std::shared_ptr<ArtworkOperation> operation;
    };
    PendingSongs() : state_(std::make_shared<State>()) {}
    ~PendingSongs() override { cancel(); }
    void cancel() override
    {
        // The flag stops an image request that has not been made yet, the operation one already
        // under way. The exchange leaves null behind, so the destructor's second cancel finds
        // nothing to do.
        state_->cancelled = true;
        if (const auto operation = std::exchange(state_->operation, nullptr))
            operation->cancel();
    }
    const std::shared_ptr<State>& state() const { return state_; }

private:
    std::shared_ptr<State> state_;
};

// Gives callers a handle that is not null even when there is nothing left to cancel.
class AnsweredImage final : public PendingArtwork {
public:
    void cancel() override {}
};

// Gives no request for an album or artist without songs, or for another kind of entity. The
// songs() calls may read the library, so GUI-thread callers check readsSongs first.
std::optional<ArtworkRequest> requestFor(const MediaEntityPtr& entity, const QSizeF& size)
{
    ArtworkRequest request;
    request.size = size;
    if (auto song = std::dynamic_pointer_cast<Song>(entity)) {
        request.kind = ArtworkRequest::Kind::song;
        request.song = std::move(song);
    } else if (auto album = std::dynamic_pointer_cast<Album>(entity)) {
        const SongList songs = album->songs();
        if (songs.empty())
            return std::nullopt;
        request.kind = ArtworkRequest::Kind::album;
        request.song = songs.front();
    } else if (auto artist = std::dynamic_pointer_cast<Artist>(entity)) {
        const SongList songs = artist->songs();
        if (songs.empty())
            return std::nullopt;
        request.kind = ArtworkRequest::Kind::artist;
        request.song = songs.front();
    } else {
        return std::nullopt;
    }
    return request;
}

// A database album or artist reads its songs from the library once per change of it: a read over a large
// library that would hold up the painting of every row asking.
bool readsSongs(const MediaEntityPtr& entity)
{
    if (const auto album = std::dynamic_pointer_cast<DatabaseAlbum>(entity))
        return !album->holdsSongs();
    if (const auto artist = std::dynamic_pointer_cast<DatabaseArtist>(entity))
        return !artist->holdsSongs();
    return false;
}

// The image of `request` (none: no image), answered now or later through `completion`; the operation of
// an answer to come.
std::shared_ptr<ArtworkOperation> answer(ImageManager& manager, const std::optional<ArtworkRequest>& request,
                                         const ArtworkProvider::Completion& completion)
{
    if (!request) {
        if (completion)
            completion(QImage());
        return nullptr;
    }
    ArtworkAnswer answer = manager.imageNow(*request, [completion](const std::optional<QImage>& image, const QUrl&) {
        if (completion)
            completion(image.value_or(QImage()));
    });
    if (!answer.isFinal)
        return std::move(answer.operation);
    if (completion)
        completion(answer.image.value_or(QImage()));
    return nullptr;
}

} // namespace

ImageManagerArtworkProvider::ImageManagerArtworkProvider(std::shared_ptr<ImageManager> images)
    : images_(std::move(images)),
      songReads_(std::make_unique<VeskKitCore::SerialQueue>(CoreLabels::queueLabel(QStringLiteral(".artwork.songReads"))))
{
}

ImageManagerArtworkProvider::~ImageManagerArtworkProvider() = default;

ArtworkEvents* ImageManagerArtworkProvider::events() const
{
    return images_ ? &images_->events() : nullptr;
}

std::unique_ptr<PendingArtwork> ImageManagerArtworkProvider::requestArtwork(const MediaEntityPtr& entity,
                                                                           const QSizeF& size, Completion completion)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (images_ && readsSongs(entity)) {
        auto pending = std::make_unique<PendingSongs>();
        // The image manager is captured weakly, so waiting reads do not prolong its life.
        songReads_->async([entity, size, completion, images = std::weak_ptr<ImageManager>(images_),
                           state = std::weak_ptr<PendingSongs::State>(pending->state())] {
            // A row gone while this waited its turn has nothing to read.
            if (state.expired())
                return;
            std::optional<ArtworkRequest> request = requestFor(entity, size);
            // The cancelled flag is a plain bool that belongs to the GUI thread, so the queue
            // tests only for expiry and the flag is read here. A handle cancelled but still held
            // may therefore cost a read, but no image request.
            VeskKitCore::onMainQueue([images, state, completion, request = std::move(request)] {
                const auto living = state.lock();
                const auto manager = images.lock();
                if (living && !living->cancelled && manager)
                    living->operation = answer(*manager, request, completion);
            });
        });
        return pending;
    }
    const auto request = images_ ? requestFor(entity, size) : std::nullopt;
    if (!images_ || !request) {
        if (completion)
            completion(QImage());
        return std::make_unique<AnsweredImage>();
    }
    if (auto operation = answer(*images_, request, completion))
        return std::make_unique<PendingImage>(std::move(operation));
    return std::make_unique<AnsweredImage>();
}

} // namespace Tolva
