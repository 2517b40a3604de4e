#pragma once

#include "TolvaCore/Nearby/NearbyEvents.h"
#include "TolvaCore/Nearby/Trust/Multipeer.h"

#include "VeskKit/Modal/CardModalViewController.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QProgressBar;

namespace Tolva {

// Where a restore comes from: a card listing the nearby devices running the program (its first
// section, headed "Nearby Devices" when there are any, each row the device's name as plain text over its
// kind), a row for importing a folder instead, and the system music library's row, which says it is
// unavailable on this platform and cannot be chosen. Rows are kept by the device's fingerprint: a row of
// a device that has gone since does nothing. The list follows the nearby events' device list. Choosing a
// row calls the matching handler once the creator has set it. Main thread.
class SearchingForTolvasViewController : public VeskKit::CardModalViewController {
    Q_OBJECT

public:
    // Peers are read when the picker is made, and again whenever `refreshPeers` is called: at each change
    // of the device list `events` tell (none: only when called).
    using PeerSource = std::function<std::vector<Multipeer::Peer>()>;

    explicit SearchingForTolvasViewController(PeerSource discoveredPeers = {}, Multipeer::NearbyEvents* events = nullptr,
                                              QWidget* parent = nullptr);

    std::function<void(const Multipeer::Peer&)> onSelectPeer;
    std::function<void()> onSelectFolder;

    const std::vector<Multipeer::Peer>& peers() const { return peers_; }
    void refreshPeers();

    QLabel* titleLabel() const { return titleLabel_; }
    QLabel* explainerLabel() const { return explainerLabel_; }
    QProgressBar* spinner() const { return spinner_; }
    QListWidget* tableView() const { return tableView_; }

    static constexpr double cornerRadius = 20.0;
    static constexpr int maximumListHeight = 320;

private:
    void configureSections();
    void reloadRows();
    void rowChosen(QListWidgetItem* item);

    PeerSource peerSource_;
    std::vector<Multipeer::Peer> peers_;
    QLabel* titleLabel_ = nullptr;
    QLabel* explainerLabel_ = nullptr;
    QProgressBar* spinner_ = nullptr;
    QListWidget* tableView_ = nullptr;
};

} // namespace Tolva
