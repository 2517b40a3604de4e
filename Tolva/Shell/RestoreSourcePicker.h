#pragma once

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

// A device running the program nearby, as the nearby-device transport lists it.
struct NearbyPeer {
    QString displayName;
    QString identifier;
};

// Where a restore comes from: a card listing the nearby devices running the program (its first
// section, headed "Nearby Devices" when there are any) and a row for restoring from a backup instead.
// Choosing a row calls the matching handler once the creator has set it. Main thread.
class SearchingForTolvasViewController : public VeskKit::CardModalViewController {
    Q_OBJECT

public:
    // Peers are read when the picker is made, and again whenever `refreshPeers` is called.
    using PeerSource = std::function<std::vector<NearbyPeer>()>;

    explicit SearchingForTolvasViewController(PeerSource discoveredPeers = {}, QWidget* parent = nullptr);

    std::function<void(const NearbyPeer&)> onSelectPeer;
    std::function<void()> onSelectFolder;

    const std::vector<NearbyPeer>& peers() const { return peers_; }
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
    std::vector<NearbyPeer> peers_;
    QLabel* titleLabel_ = nullptr;
    QLabel* explainerLabel_ = nullptr;
    QProgressBar* spinner_ = nullptr;
    QListWidget* tableView_ = nullptr;
};

// A restore from the picker's choice: a backup of this library goes through the library maintenance's
// restore; a nearby device needs the nearby-device transport, which this build does not have, and is
// not offered. One flow at a time. Main thread.
class RestoreFlowCoordinator {
public:
    static void start(SearchingForTolvasViewController::PeerSource peers = {});
    static SearchingForTolvasViewController* current();
};

} // namespace Tolva
