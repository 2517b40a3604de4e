#pragma once

#include "Tolva/Plugin/AppKitBridgeProxy.h"

#include "TolvaCore/Artwork/ArtworkRequest.h"

#include <QByteArray>
#include <QCache>
#include <QObject>
#include <QSet>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Tolva {

class HybridPlayer;
class ImageManager;
class Queue;

// The desktop plug-in's up-next panel: mirrors what is still to come in the play queue while the
// panel is visible, and turns the panel's edits into queue operations. Positions the panel sends back
// are checked against the queue as it is now: one that names no song of the playing order (or the one
// playing) does nothing. Artwork goes only with the first rows, from the image manager's memory or a
// read it starts, kept by song: the GUI thread never reads or decodes a file for the panel. Main thread.
class UpNextManager : public QObject {
    Q_OBJECT

public:
    // Answers at once from memory, or starts a read that ends in the completion on the GUI thread.
    using ArtworkFetch = std::function<ArtworkAnswer(const SongPtr& song, ArtworkCompletion later)>;

    // None for `artwork`: the rows go without.
    UpNextManager(std::weak_ptr<HybridPlayer> player, ArtworkFetch artwork);
    ~UpNextManager() override;

    void setup(QObject* instance);
    bool isBridged() const { return bridge_.has_value(); }

    void togglePanel();
    void updateIfVisible();
    void sendUpdate();

    // The panel's handlers.
    void moveSong(qint64 from, qint64 to);
    void moveSongs(const QVariantList& positions, qint64 to);
    void removeSong(qint64 position);
    // The panel's selection, as one queue edit.
    void removeSongs(const QVariantList& positions);
    void playSong(qint64 position);
    void clearUpcoming();

    static constexpr int rowsWithArtwork = 40;
    static constexpr int artworkPoints = 80;
    // The image manager at 80 × 80 points, while it lives.
    static ArtworkFetch imageManagerArtwork(std::weak_ptr<ImageManager> images);

private:
    Queue* queue() const;
    std::optional<QByteArray> artworkFor(const SongPtr& song);
    void keepArtwork(const QString& identifier, const std::optional<QImage>& image);
    void updateSoon();

    std::weak_ptr<HybridPlayer> player_;
    ArtworkFetch artwork_;
    std::optional<AppKitBridgeProxy> bridge_;
    // JPEG data by song identifier; an empty array: the song has no artwork.
    QCache<QString, QByteArray> artworkCache_{512};
    QSet<QString> pendingArtwork_;
    bool updatePending_ = false;
};

} // namespace Tolva
