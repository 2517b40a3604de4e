#pragma once

#include "TolvaCore/Nearby/Transport/SyncSupport.h"

#include "TolvaUI/Theme/Theme.h"


#include <QFrame>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace Tolva {

namespace Multipeer {
class NearbyEvents;
}

// The raw state of nearby syncing for developers: the device, the connection, the file transfer and the
// run's status and phase, plus counts of the device's library when one is given, with four buttons
// whose effect the owner supplies (an action not given does nothing). It reads a fresh snapshot from
// `snapshot` whenever the synchroniser or a device's status changes. Texts are plain English. Main
// thread.
class SyncDebugHeaderView : public QFrame, public Themable {
public:
    struct LibraryStats {
        qint64 songs = 0;
        qint64 albums = 0;
        qint64 artists = 0;
        double seconds = 0;
        qint64 bytes = 0;
    };

    explicit SyncDebugHeaderView(std::function<Multipeer::SyncDebugInfo()> snapshot, QWidget* parent = nullptr);

    std::function<void()> viewAllTransfersAction;
    std::function<void()> syncNowAction;
    std::function<void()> configureAction;
    std::function<void()> disconnectAction;

    void update(const Multipeer::SyncDebugInfo& info);
    // Reads the snapshot again whenever the events say the sync debug information changed.
    void follow(Multipeer::NearbyEvents& events);
    // None: every count reads "--".
    void updateStats(const std::optional<LibraryStats>& library);

    QLabel* peerNameLabel() const { return peerName_; }
    QLabel* statusBadge() const { return badge_; }
    QLabel* connectionLabel() const { return connection_; }
    QLabel* sessionLabel() const { return session_; }
    QLabel* downloadURLLabel() const { return downloadURL_; }
    QLabel* baselineLabel() const { return baseline_; }
    QLabel* downloaderLabel() const { return downloader_; }
    QLabel* transferLabel() const { return transfer_; }
    QLabel* batchLabel() const { return batch_; }
    QLabel* syncStatusLabel() const { return syncStatus_; }
    QLabel* syncPhaseLabel() const { return syncPhase_; }
    QPushButton* syncNowButton() const { return syncNow_; }
    QPushButton* configureButton() const { return configure_; }
    QPushButton* disconnectButton() const { return disconnect_; }
    QPushButton* viewAllTransfersButton() const { return viewAll_; }
    std::vector<QLabel*> libraryLabels() const { return {songs_, albums_, artists_, duration_, size_}; }

    // "Files: 2/10 (46%) | Started: 3 | Active: 1"; started is not reported here, so it counts the received.
    static QString transferLine(const Multipeer::SyncDebugInfo& info);

    void themeDidChange() override;

private:
    void refresh();
    QLabel* mono();
    QPushButton* actionButton(const QString& title, std::function<void()> SyncDebugHeaderView::*action);

    std::function<Multipeer::SyncDebugInfo()> snapshot_;
    // Before the labels: mono() fills it as they are made.
    std::vector<QLabel*> monos_;
    std::vector<QLabel*> titles_;
    QLabel* peerName_;
    QLabel* badge_;
    QLabel* songs_;
    QLabel* albums_;
    QLabel* artists_;
    QLabel* duration_;
    QLabel* size_;
    QLabel* connection_;
    QLabel* session_;
    QLabel* downloadURL_;
    QLabel* downloader_;
    QLabel* transfer_;
    QLabel* batch_;
    QLabel* syncStatus_;
    QLabel* syncPhase_;
    QLabel* baseline_;
    QPushButton* viewAll_;
    QPushButton* syncNow_;
    QPushButton* configure_;
    QPushButton* disconnect_;
};

} // namespace Tolva
