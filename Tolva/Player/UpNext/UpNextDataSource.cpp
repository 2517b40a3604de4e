/*
 * Turns the player's queue into list sections and tells views when they have changed. Queue
 * callbacks and current item changes lead to setNeedsRefresh(), which rebuilds at once or queues
 * one rebuild for a later turn of the main queue.
 */
#include "Tolva/Player/UpNext/UpNextDataSource.h"

#include "TolvaCore/Playback/Player/HybridPlayer.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QPointer>

namespace Tolva {

std::shared_ptr<UpNextDataSource> UpNextDataSource::forPlayer(const std::shared_ptr<HybridPlayer>& player)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Weak, so callers must keep the source alive. Asking for another player replaces the
    // remembered one.
    static std::weak_ptr<UpNextDataSource> current;
    if (auto existing = current.lock(); existing && existing->player() == player)
        return existing;
    auto source = std::make_shared<UpNextDataSource>(player);
    if (player)
        player->queue().setDelegate(source);
    current = source;
    return source;
}

UpNextDataSource::UpNextDataSource(std::weak_ptr<HybridPlayer> player) : player_(std::move(player))
{
    if (const auto living = player_.lock())
        connect(&living->queue().events(), &QueueEvents::currentItemChanged, this, [this] { setNeedsRefresh(false); });
    setNeedsRefresh(true);
}

void UpNextDataSource::setNeedsRefresh(bool now)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Set on both routes, because refresh() returns early without it. A queued refresh that
    // follows an immediate one therefore finds nothing to do.
    needsRefresh_ = true;
    if (now)
        return refresh();
    if (scheduled_)
        return;
    scheduled_ = true;
    // The source may be destroyed before the queued work runs.
    QPointer<UpNextDataSource> self(this);
    VeskKitCore::onMainQueue([self] {
        if (!self)
            return;
        self->scheduled_ = false;
        self->refresh();
    });
}

void UpNextDataSource::refresh()
{
    if (!needsRefresh_ || refreshing_)
        return;
    needsRefresh_ = false;
    refreshing_ = true;
    auto p = player();
    sections_ = p ? makeUpNextSections(p->queue().active(), p->queue().currentIndex(), p->queue().instantPlaylist(), p->queue().repeatMode())
                  : UpNextSections{};
    // Cleared before the signal, so a slot may ask for another refresh.
    refreshing_ = false;
    emit refreshed();
}

void UpNextDataSource::queueDidAdd(const SongList& songs, bool, bool suppressingVisualNotification)
{
    if (!suppressingVisualNotification)
        emit songsAdded(songs);
}

} // namespace Tolva
