#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <memory>

namespace Tolva {

class ArtworkProvider;
class MetadataArtworkRow;
class PendingArtwork;

// Places the songs' artwork in the artwork row: the first song's picture at once, then the others one
// at a time, compared by their pixels; the first difference marks the row as multiple and ends the
// loading. It also ends once the user changed the artwork, whose choice then stands. Without a provider
// nothing is asked and the row keeps its placeholder. Main thread only.
class MetadataArtworkLoader : public QObject {
    Q_OBJECT
public:
    MetadataArtworkLoader(SongList songs, MetadataArtworkRow& row, std::shared_ptr<ArtworkProvider> provider,
                          QObject* parent = nullptr);
    ~MetadataArtworkLoader() override;

    void start();
    bool isFinished() const { return finished_; }
    // How many pictures were asked for so far.
    std::size_t requested() const { return next_; }

private:
    void requestNext();
    void arrived(const QImage& image);
    void finish();

    SongList songs_;
    QPointer<MetadataArtworkRow> row_;
    std::shared_ptr<ArtworkProvider> provider_;
    std::unique_ptr<PendingArtwork> pending_;
    std::size_t next_ = 0;
    QByteArray firstDigest_;
    bool finished_ = false;
};

} // namespace Tolva
