#pragma once

#include "Tolva/Sync/SyncHeaderState.h"
#include "Tolva/Sync/SyncScreenLink.h"

#include "TolvaUI/Theme/Theme.h"


#include <QFrame>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QToolButton;

namespace Tolva {

class ProgressCircleView;

// The status card above a nearby device's library: whether syncing with it has to be set up, is ready
// (since when), runs (which phase, a ring while songs come in), has just completed, failed, or waits for
// the device to come back; and one button whose meaning follows, beside a menu with Sync Now and
// Configure…. It starts nothing itself: its owner's actions do. It follows the synchroniser, the
// device's status and the stored profiles as they change. A completed run shows for 4 s, then the card
// is ready again. Main thread.
class SyncHeaderView : public QFrame, public Themable {
public:
    struct Actions {
        std::function<void()> setUp;
        std::function<void()> syncNow;
        std::function<void()> configure;
    };
    static constexpr double completeSeconds = 4.0;

    SyncHeaderView(Multipeer::Peer peer, std::shared_ptr<SyncScreenLink> link, Actions actions,
                   QWidget* parent = nullptr);

    // Reads the snapshot, the device's status and its profile again and shows what they say.
    void update();
    const SyncHeaderState& currentState() const { return state_; }

    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    QPushButton* primaryButton() const { return primary_; }
    QToolButton* menuButton() const { return more_; }
    ProgressCircleView* progressCircle() const { return ring_; }
    QLabel* glyphLabel() const { return glyph_; }
    QLabel* iconView() const { return icon_; }

    void themeDidChange() override;

private:
    void apply(const SyncHeaderState& state);
    void primaryTapped();
    void revertLater();
    void rebuildMenu();

    const Multipeer::Peer peer_;
    std::shared_ptr<SyncScreenLink> link_;
    Actions actions_;
    SyncHeaderState state_;
    Sync::SyncPhase lastObserved_ = Sync::SyncPhase::idle;
    std::uint64_t revertGeneration_ = 0; // a newer state cancels the pending revert
    int menuOffer_ = -1;                 // what the menu was made for
    QWidget* leading_;
    ProgressCircleView* ring_;
    QLabel* glyph_;
    QLabel* icon_;
    QLabel* title_;
    QLabel* subtitle_;
    QPushButton* primary_;
    QToolButton* more_;
};

} // namespace Tolva
