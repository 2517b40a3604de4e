/*
 * Loads the songs' covers one after another and puts the shared one, or the mark for differing
 * ones, in the row. start asks for the first; arrived judges each answer and either ends or queues
 * the next request. next_ is the count of requests made, so it is 1 while the first answer is
 * handled.
 */
#include "Tolva/Editor/MetadataArtworkLoader.h"

#include "Tolva/Editor/ArtworkImageReading.h"
#include "Tolva/Editor/MetadataArtworkRow.h"

#include "TolvaModel/Entities/Song.h"
#include "TolvaUI/Cells/ArtworkProvider.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

namespace Tolva {

namespace {
const QSizeF artworkSize(400, 400);
}

MetadataArtworkLoader::MetadataArtworkLoader(SongList songs, MetadataArtworkRow& row, std::shared_ptr<ArtworkProvider> provider,
                                             QObject* parent)
    : QObject(parent), songs_(std::move(songs)), row_(&row), provider_(std::move(provider))
{
}

MetadataArtworkLoader::~MetadataArtworkLoader()
{
    if (pending_)
        pending_->cancel();
}

void MetadataArtworkLoader::start()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (songs_.empty()) {
        if (row_)
            row_->setDidSetInitialArtwork(true);
        finish();
        return;
    }
    requestNext();
}

void MetadataArtworkLoader::requestNext()
{
    if (!provider_)
        return;
    // Counted before the call, because a provider may answer within it and arrived reads next_.
    const SongPtr song = songs_[next_++];
    QPointer<MetadataArtworkLoader> loader(this);
    pending_ = provider_->requestArtwork(song, artworkSize, [loader](const QImage& image) {
        if (loader)
            loader->arrived(image);
    });
}

void MetadataArtworkLoader::arrived(const QImage& image)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (finished_ || !row_)
        return;
    if (row_->isModified())
        return finish(); // the user's choice stands
    const QByteArray digest = ArtworkImageReading::pixelDigest(image);
    if (next_ == 1) {
        firstDigest_ = digest;
        // The picture goes in before the flag is set, so this placement does not count as a
        // change.
        row_->setArtworkImage(image.isNull() ? std::nullopt : std::optional(image));
        row_->setDidSetInitialArtwork(true);
    } else if (digest != firstDigest_) {
        // With three songs whose second cover differs, the third is never asked for.
        row_->setMultipleImageValues(true);
        return finish();
    }
    if (next_ >= songs_.size())
        return finish();
    // A provider may answer at once; the next request waits for the event loop so a long set never
    // recurses.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!finished_)
                requestNext();
        },
        Qt::QueuedConnection);
}

void MetadataArtworkLoader::finish()
{
    finished_ = true;
    pending_.reset();
}

} // namespace Tolva
