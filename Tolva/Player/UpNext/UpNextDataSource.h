#pragma once

#include "Tolva/Player/UpNext/UpNextSections.h"

#include "TolvaCore/Playback/Queue/Queue.h"

#include <QObject>

#include <memory>

namespace Tolva {

class HybridPlayer;

// The queue as the up next list shows it: the queue's delegate, rebuilding its sections at most once per
// turn of the event loop (at once after an edit, so a list that moved a song reads the new sections
// straight away), and telling of songs added with play next or later for the toast. One per queue.
// Main thread only.
class UpNextDataSource : public QObject, public QueueDelegate {
    Q_OBJECT
public:
    // The source of the player's queue, made on first use.
    static std::shared_ptr<UpNextDataSource> forPlayer(const std::shared_ptr<HybridPlayer>& player);
    explicit UpNextDataSource(std::weak_ptr<HybridPlayer> player);

    const UpNextSections& sections() const { return sections_; }
    std::shared_ptr<HybridPlayer> player() const { return player_.lock(); }
    void setNeedsRefresh(bool now);
    void refresh();

    void queueModesDidChange() override { setNeedsRefresh(false); }
    void queueDidChange(QueueChangeReason reason) override { setNeedsRefresh(reason == QueueChangeReason::edited); }
    void queueDidAdd(const SongList& songs, bool afterCurrent, bool suppressingVisualNotification) override;

signals:
    void refreshed();
    void songsAdded(const Tolva::SongList& songs);

private:
    std::weak_ptr<HybridPlayer> player_;
    UpNextSections sections_;
    bool needsRefresh_ = false;
    bool scheduled_ = false;
    bool refreshing_ = false;
};

} // namespace Tolva
