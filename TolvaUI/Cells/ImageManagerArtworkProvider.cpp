#include "TolvaUI/Cells/ImageManagerArtworkProvider.h"

#include "TolvaCore/Artwork/ImageManager.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Song.h"

namespace Tolva {

namespace {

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

class AnsweredImage final : public PendingArtwork {
public:
    void cancel() override {}
};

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

} // namespace

ImageManagerArtworkProvider::ImageManagerArtworkProvider(std::shared_ptr<ImageManager> images) : images_(std::move(images)) {}

ArtworkEvents* ImageManagerArtworkProvider::events() const
{
    return images_ ? &images_->events() : nullptr;
}

std::unique_ptr<PendingArtwork> ImageManagerArtworkProvider::requestArtwork(const MediaEntityPtr& entity,
                                                                           const QSizeF& size, Completion completion)
{
    const auto& manager = images_;
    const auto request = requestFor(entity, size);
    if (!manager || !request) {
        if (completion)
            completion(QImage());
        return std::make_unique<AnsweredImage>();
    }
    ArtworkAnswer answer = manager->imageNow(*request, [completion](const std::optional<QImage>& image, const QUrl&) {
        if (completion)
            completion(image.value_or(QImage()));
    });
    if (answer.isFinal) {
        if (completion)
            completion(answer.image.value_or(QImage()));
        return std::make_unique<AnsweredImage>();
    }
    return std::make_unique<PendingImage>(std::move(answer.operation));
}

} // namespace Tolva
