#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace Tolva {

class ArtworkEvents;
class HybridPlayer;
class PowerSaver;
class PlayerBackdropView;

// Behind the whole regular layout: the playing song's artwork, softened by the player's own backdrop
// (as the "backdropMode" setting says), under a translucent wash of the theme's background, so the
// sidebar and the room the panes leave stand on glass. Without artwork, or with the backdrop off, it is
// the theme's background alone. The artwork follows the queue's current song; a picture loaded for a
// song no longer current is dropped. The picture stands still: turning it would repaint the whole window
// ten times a second while music plays. Takes no input. GUI thread.
class WindowBackdrop : public QWidget {
    Q_OBJECT
public:
    // Hands the song's artwork to the completion on the GUI thread, or a null image.
    using LoadArtwork = std::function<void(const SongPtr&, std::function<void(const QImage&)>)>;
    // The wash over the picture: opaque enough that text on it stays readable in every theme.
    static constexpr double washAlpha = 0.72;

    // `artworkEvents` (none: not followed) makes it load the current song's artwork again when shown
    // artwork is stale.
    // `powerSaver` (none: never saving) stills the picture while the system saves power.
    WindowBackdrop(std::weak_ptr<HybridPlayer> player, LoadArtwork loadArtwork, ArtworkEvents* artworkEvents,
                   std::shared_ptr<PowerSaver> powerSaver = {}, QWidget* parent = nullptr);
    ~WindowBackdrop() override;

    // The artwork shown, as the current song's was last loaded (or as given).
    const QImage& artwork() const { return artwork_; }
    void setArtwork(const QImage& artwork);
    // Whether the softened picture is in (it is made off the GUI thread).
    bool hasPicture() const;
    // Loads the current song's artwork again.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::weak_ptr<HybridPlayer> player_;
    LoadArtwork loadArtwork_;
    PlayerBackdropView* backdrop_;
    QImage artwork_;
    SongPtr song_;
    QPixmap cache_;
    qint64 cachedPicture_ = 0;
    QColor cachedBackground_;
};

} // namespace Tolva
