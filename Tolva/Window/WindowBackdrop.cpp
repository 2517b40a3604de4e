/*
 * Keeps a backdrop in step with the player's current song and paints it from a cached pixmap.
 * Queue and artwork events lead to refresh, which asks for the song's artwork and passes it
 * through setArtwork to the backdrop view. That view supplies the finished picture and calls back
 * for a repaint. paintEvent rebuilds the cache only when its inputs change and otherwise copies
 * the exposed part.
 */
#include "Tolva/Window/WindowBackdrop.h"

#include "Tolva/Player/FullScreen/PlayerBackdropView.h"

#include "TolvaCore/Artwork/ArtworkEvents.h"
#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaCore/Playback/Queue/QueueEvents.h"
#include "TolvaUI/Theme/Theme.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPointer>

namespace Tolva {

WindowBackdrop::WindowBackdrop(std::weak_ptr<HybridPlayer> player, LoadArtwork loadArtwork, ArtworkEvents* artworkEvents,
                               std::shared_ptr<PowerSaver> powerSaver, QWidget* parent)
    : QWidget(parent), player_(player), loadArtwork_(std::move(loadArtwork)),
      backdrop_(new PlayerBackdropView(player, std::move(powerSaver), [this] { update(); }, this))
{
    setObjectName(QStringLiteral("windowBackdrop"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    QPointer<WindowBackdrop> self(this);
    const auto refreshLater = [self] {
        // The event handler only posts; the pane is tested and refreshed on the GUI thread, as
        // refresh requires.
        VeskKitCore::onMainQueue([self] {
            if (self)
                self->refresh();
        });
    };
    // Stale artwork is loaded again for the same song too.
    if (artworkEvents)
        connect(artworkEvents, &ArtworkEvents::updateNeeded, this, [self] {
            VeskKitCore::onMainQueue([self] {
                if (!self)
                    return;
                // Forgetting the song gets refresh past its same-song check, which would otherwise
                // skip the load.
                self->song_.reset();
                self->refresh();
            });
        });
    // If the player is already gone there is no queue to follow, and the refresh below shows the
    // plain background.
    if (const auto living = player_.lock())
        connect(&living->queue().events(), &QueueEvents::currentItemChanged, this, refreshLater);
    refresh();
}

WindowBackdrop::~WindowBackdrop() = default;

void WindowBackdrop::refresh()
{
    TOLVA_ASSERT_MAIN_THREAD();
    const auto player = player_.lock();
    const SongPtr song = player ? player->currentSong() : nullptr;
    // Only a real song is skipped. With no song it goes on, so that artwork left from before is
    // cleared.
    if (song == song_ && song)
        return;
    // Set before loading, because the completion compares against it and would drop its image if
    // it ran at once.
    song_ = song;
    if (!song || !loadArtwork_) {
        setArtwork(QImage());
        return;
    }
    QPointer<WindowBackdrop> self(this);
    loadArtwork_(song, [self, song](const QImage& image) {
        // A picture that arrives after the song changed belongs to another song.
        if (self && self->song_ == song)
            self->setArtwork(image);
    });
}

void WindowBackdrop::setArtwork(const QImage& artwork)
{
    artwork_ = artwork;
    // The softened picture may not be ready yet; the callback given to the backdrop in the
    // constructor repaints when it asks for it.
    backdrop_->setArtwork(artwork);
    update();
}

bool WindowBackdrop::hasPicture() const
{
    return !backdrop_->picture().isNull();
}

void WindowBackdrop::paintEvent(QPaintEvent* event)
{
    const QColor background = Theme::current().colors.contentBackground;
    // Stands for the picture's contents, so a new picture is noticed without comparing pixels.
    const qint64 pictureKey = backdrop_->picture().cacheKey();
    // The picture stands still: it is drawn once for the size, picture and theme, then copied where the
    // window repaints.
    if (cache_.size() != size() * devicePixelRatioF() || cachedPicture_ != pictureKey || cachedBackground_ != background) {
        cache_ = QPixmap(size() * devicePixelRatioF());
        cache_.setDevicePixelRatio(devicePixelRatioF());
        // Fills the whole pixmap first, as its contents are undefined and there may be no picture
        // to cover it.
        cache_.fill(background);
        if (hasPicture()) {
            QPainter painter(&cache_);
            backdrop_->paint(painter, rect());
            // Drawn over the picture, so order matters. At 0.72 the picture keeps 28 percent: a
            // white pixel of 255 under a black wash comes out near 71.
            painter.fillRect(rect(), withAlpha(background, washAlpha));
        }
        cachedPicture_ = pictureKey;
        cachedBackground_ = background;
    }
    QPainter painter(this);
    // The target is in widget units but the source in the cache's device pixels: at a ratio of 2,
    // an exposed 100 by 50 area at 10, 20 is read from 20, 40 at 200 by 100.
    painter.drawPixmap(event->rect(), cache_, QRectF(QPointF(event->rect().topLeft()) * devicePixelRatioF(),
                                                     QSizeF(event->rect().size()) * devicePixelRatioF()));
}

} // namespace Tolva
