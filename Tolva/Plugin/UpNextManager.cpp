/*
 * Keeps a bridged panel in step with the play queue and carries the panel's edits back to it.
 * Setup hands the plug-in its handlers and follows two queue signals; these meet in one pending
 * flag, so a burst of changes becomes one refresh on a later turn. A refresh first asks the panel
 * whether it is visible, then builds a fresh description of the queue. Building it asks for
 * artwork, which comes from the cache or is left out while a fetch runs; the fetch's completion
 * fills the cache and schedules another refresh. Edits are checked against the live queue before
 * they touch it.
 */
#include "Tolva/Plugin/UpNextManager.h"

#include "Tolva/Plugin/BridgeCallables.h"

#include "TolvaCore/Artwork/ImageManager.h"
#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaCore/Playback/Queue/Queue.h"
#include "TolvaCore/Shell/UpNextDescription.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaUI/Design/DesignConstants.h"

#include "VeskKitCore/Dispatch/Dispatch.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <functional>

namespace Tolva {

namespace {

// A null image, a buffer that will not open and a failed save all give none, so callers have one
// case to handle. The default quality of -1 leaves the choice to Qt's image writer.
std::optional<QByteArray> encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, format, quality))
        return std::nullopt;
    return bytes;
}

// The positions the panel sent, or none when one of them is not a number.
std::optional<std::vector<std::int64_t>> positionsOf(const QVariantList& positions)
{
    // An empty list gives an empty vector, which is not the same as none. A list of 4 and "x"
    // gives none as a whole: the 4 is dropped too, so half a selection is not acted on.
    std::vector<std::int64_t> numbers;
    numbers.reserve(std::size_t(positions.size()));
    for (const QVariant& position : positions) {
        bool ok = false;
        const qint64 number = position.toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        numbers.push_back(number);
    }
    return numbers;
}

} // namespace

UpNextManager::UpNextManager(std::weak_ptr<HybridPlayer> player, ArtworkFetch artwork)
    : player_(std::move(player)), artwork_(std::move(artwork))
{
}

UpNextManager::~UpNextManager() = default;

UpNextManager::ArtworkFetch UpNextManager::imageManagerArtwork(std::weak_ptr<ImageManager> images)
{
    return [images = std::move(images)](const SongPtr& song, ArtworkCompletion later) -> ArtworkAnswer {
        const auto manager = images.lock();
        // With the manager gone the answer is marked final, so artworkFor stores "no artwork" for
        // the song and does not wait for a completion.
        if (!manager)
            return {std::nullopt, true, nullptr};
        ArtworkRequest request;
        request.song = song;
        request.size = QSizeF(artworkPoints, artworkPoints);
        return manager->imageNow(request, std::move(later));
    };
}

// The pointer is borrowed: the lock taken here ends on return, so callers use it at once and do
// not store it. Null once the player is gone, which each caller checks.
Queue* UpNextManager::queue() const
{
    const auto player = player_.lock();
    return player ? &player->queue() : nullptr;
}

void UpNextManager::setup(QObject* instance)
{
    // The bridge must exist before the rest of setup, since everything below is sent through it.
    bridge_ = AppKitBridgeProxy(instance);
    if (const auto placeholder = encoded(Placeholders::artwork(), "PNG"))
        bridge_->send(QStringLiteral("setUpNextPlaceholderArtwork:"), {*placeholder});
    // The plug-in may hold its handlers longer than this object lives, so each one captures a
    // guarded pointer and does nothing once the manager is destroyed.
    QPointer<UpNextManager> self(this);
    bridge_->send(QStringLiteral("setUpNextMoveHandler:"), {QVariant::fromValue(BridgeMoveHandler{[self](qint64 from, qint64 to) {
                      if (self)
                          self->moveSong(from, to);
                  }})});
    bridge_->send(QStringLiteral("setUpNextMoveMultipleHandler:"),
                  {QVariant::fromValue(BridgeMoveManyHandler{[self](const QVariantList& positions, qint64 to) {
                      if (self)
                          self->moveSongs(positions, to);
                  }})});
    bridge_->send(QStringLiteral("setUpNextRemoveHandler:"), {QVariant::fromValue(BridgeIndexHandler{[self](qint64 position) {
                      if (self)
                          self->removeSong(position);
                  }})});
    bridge_->send(QStringLiteral("setUpNextRemoveManyHandler:"),
                  {QVariant::fromValue(BridgeIndicesHandler{[self](const QVariantList& positions) {
                      if (self)
                          self->removeSongs(positions);
                  }})});
    bridge_->send(QStringLiteral("setUpNextPlayHandler:"), {QVariant::fromValue(BridgeIndexHandler{[self](qint64 position) {
                      if (self)
                          self->playSong(position);
                  }})});
    bridge_->send(QStringLiteral("setUpNextClearHandler:"), {QVariant::fromValue(BridgeAction{[self] {
                      if (self)
                          self->clearUpcoming();
                  }})});
    // Whatever changes what is still to come; told on the main thread, answered once per turn.
    if (Queue* playing = queue()) {
        // The unique connection keeps a second setup on the same queue from doubling the slot
        // calls. Without a player at this point no signals are followed, and refreshes come just
        // from direct calls.
        connect(&playing->events(), &QueueEvents::contentsChanged, this, &UpNextManager::updateSoon,
                Qt::UniqueConnection);
        connect(&playing->events(), &QueueEvents::currentItemChanged, this, &UpNextManager::updateSoon,
                Qt::UniqueConnection);
    }
}

void UpNextManager::updateSoon()
{
    // Both signals arriving in one turn queue a single block: the first sets the flag, the second
    // returns here.
    if (updatePending_)
        return;
    updatePending_ = true;
    QPointer<UpNextManager> self(this);
    VeskKitCore::onMainQueue([self] {
        if (!self)
            return;
        // Cleared before the refresh, so that a change made while the description is being built
        // can schedule the next one instead of being lost.
        self->updatePending_ = false;
        self->updateIfVisible();
    });
}

void UpNextManager::togglePanel()
{
    if (!bridge_)
        return;
    bridge_->send(QStringLiteral("toggleUpNextPanel"));
    // Asked after the toggle, so the answer is the new state: opening the panel fills it, closing
    // it sends nothing.
    if (bridge_->boolValue(QStringLiteral("isUpNextPanelVisible")))
        sendUpdate();
}

void UpNextManager::updateIfVisible()
{
    if (bridge_ && bridge_->boolValue(QStringLiteral("isUpNextPanelVisible")))
        sendUpdate();
}

void UpNextManager::sendUpdate()
{
    const Queue* shared = queue();
    if (!bridge_ || !shared)
        return;
    // The callback runs artworkFor for rows within the limit of 40, so building a description can
    // itself start fetches.
    const QVariantList description = UpNextDescription::build(
        UpNextDescription::sections(*shared), shared->currentIndex(),
        [this](const SongPtr& song) { return artworkFor(song); }, rowsWithArtwork);
    // The list is wrapped in a QVariant to travel as the message's one argument; unwrapped, its
    // elements could be taken for separate arguments.
    bridge_->send(QStringLiteral("updateUpNext:"), {QVariant(description)});
}

std::optional<QByteArray> UpNextManager::artworkFor(const SongPtr& song)
{
    const QString identifier = song->identifier();
    // Three states are told apart: a cached array with data is the artwork, a cached empty one
    // means the song is known to have none, and no entry means it has yet to be asked for. The
    // data is copied out because a later insert may evict the entry.
    if (const QByteArray* cached = artworkCache_.object(identifier))
        return cached->isEmpty() ? std::nullopt : std::optional<QByteArray>(*cached);
    // A song already being fetched is not requested again, however many refreshes or duplicate
    // rows ask for it meanwhile.
    if (pendingArtwork_.contains(identifier) || !artwork_)
        return std::nullopt;
    QPointer<UpNextManager> self(this);
    const ArtworkAnswer answer = artwork_(song, [self, identifier](const std::optional<QImage>& image, const QUrl&) {
        if (!self)
            return;
        // The song leaves the pending set even when the fetch brought no image; keepArtwork then
        // records the empty result, so the refresh that follows does not start the same fetch
        // again.
        self->pendingArtwork_.remove(identifier);
        self->keepArtwork(identifier, image);
        self->updateSoon();
    });
    // No image and not final means that the completion will follow. A final answer without an
    // image goes on to keepArtwork and is remembered as empty.
    if (!answer.image && !answer.isFinal) {
        pendingArtwork_.insert(identifier);
        return std::nullopt;
    }
    keepArtwork(identifier, answer.image);
    // Looked up again because keepArtwork may have stored an empty array, when there was no image
    // or the encoding failed.
    const QByteArray* kept = artworkCache_.object(identifier);
    return kept && !kept->isEmpty() ? std::optional<QByteArray>(*kept) : std::nullopt;
}

void UpNextManager::keepArtwork(const QString& identifier, const std::optional<QImage>& image)
{
    std::optional<QByteArray> jpeg;
    if (image && !image->isNull()) {
        // The whole image stretched to the square, as the panel shows it.
        QImage square(artworkPoints, artworkPoints, QImage::Format_RGB32);
        // JPEG has no transparency, so see-through parts of the artwork end up on black instead of
        // on uninitialised pixels.
        square.fill(Qt::black);
        QPainter painter(&square);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The target is the full square whatever the source's shape: a 160 × 80 image is squeezed
        // to 80 × 80, not cropped.
        painter.drawImage(square.rect(), *image);
        // Painting must have ended before the image is encoded.
        painter.end();
        jpeg = encoded(square, "JPG", 60);
    }
    // The cache takes ownership of the array. Each entry has the default cost of 1, so the limit
    // of 512 counts songs, not bytes.
    artworkCache_.insert(identifier, new QByteArray(jpeg.value_or(QByteArray())));
}

void UpNextManager::moveSong(qint64 from, qint64 to)
{
    Queue* shared = queue();
    // The target may equal the size: with five songs 0 to 5 pass, 5 being the place after the last
    // one, while -1 and 6 are refused.
    if (!shared || !UpNextDescription::isMovable(*shared, from) || to < 0
        || to > static_cast<qint64>(shared->active().size()))
        return;
    // The panel is refreshed here just when the queue reports that it moved something.
    if (shared->moveSong(from, to))
        updateIfVisible();
}

void UpNextManager::moveSongs(const QVariantList& positions, qint64 to)
{
    Queue* shared = queue();
    if (!shared)
        return;
    const auto numbers = positionsOf(positions);
    if (!numbers)
        return;
    const auto movable = UpNextDescription::movablePositions(*shared, *numbers);
    if (!movable)
        return;
    UpNextDescription::moveSongs(*shared, *movable, to);
    updateIfVisible();
}

// Does not refresh the panel itself, unlike the moves: that is left to the queue signals connected
// in setup.
void UpNextManager::removeSong(qint64 position)
{
    if (Queue* shared = queue(); shared && UpNextDescription::isMovable(*shared, position))
        shared->removeSong(position);
}

void UpNextManager::removeSongs(const QVariantList& positions)
{
    Queue* shared = queue();
    const auto numbers = positionsOf(positions);
    if (!shared || !numbers)
        return;
    // One edit of the queue, so the panel is refreshed once.
    std::vector<std::int64_t> movable;
    // Unusable positions are dropped one by one and the rest still go: if 2 is movable and 99 is
    // not, the queue is asked to remove 2 alone.
    for (const std::int64_t number : *numbers)
        if (UpNextDescription::isMovable(*shared, number))
            movable.push_back(number);
    shared->removeSongs(std::move(movable));
}

void UpNextManager::playSong(qint64 position)
{
    Queue* shared = queue();
    if (!shared || position < 0 || position >= static_cast<qint64>(shared->active().size()))
        return;
    // The skip waits for the next turn of the main queue; the player is asked to play at once.
    std::weak_ptr<HybridPlayer> weakPlayer = player_;
    // The bound is checked again because the queue may have shrunk in between: position 4 passes
    // with five songs and is dropped if four remain. The block holds the player weakly and does
    // not need this manager to be alive.
    VeskKitCore::onMainQueue([weakPlayer, position] {
        const auto player = weakPlayer.lock();
        if (player && position < static_cast<qint64>(player->queue().active().size()))
            player->queue().skipTo(position);
    });
    if (const auto player = player_.lock())
        player->play();
}

void UpNextManager::clearUpcoming()
{
    if (Queue* shared = queue())
        shared->clearUpcoming();
}

} // namespace Tolva
