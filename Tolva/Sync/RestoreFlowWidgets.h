#pragma once

#include "Tolva/Shell/RestoreSourcePicker.h"
#include "Tolva/Sync/RestoreFlowCoordinator.h"
#include "Tolva/Sync/RestoreSetupViewController.h"

#include <QPointer>

namespace Tolva {

namespace Multipeer {
class BouncerPrompts;
}

// The restore flow's screens as the window's cards: the source picker and the setup card over whatever
// the window shows, the code to compare as the nearby questions show theirs, and alerts as window-modal
// message boxes that never block. Main thread.
class RestoreFlowWidgets final : public RestoreFlowScreens {
public:
    struct Parts {
        SearchingForTolvasViewController::PeerSource peers;
        std::weak_ptr<Multipeer::BouncerPrompts> prompts;
        std::function<void()> importFolder;
        std::function<QWidget*()> window; // parent of the alerts
        QPointer<Multipeer::NearbyEvents> events{}; // whose device list the picker follows; none: not followed
    };

    explicit RestoreFlowWidgets(Parts parts);
    ~RestoreFlowWidgets() override;

    void showPicker(PickerHandlers handlers) override;
    bool hasPicker() const override { return !picker_.isNull(); }
    void setPickerWaiting(bool waiting) override;
    void confirmTrust(const Multipeer::Peer& peer, const QString& code, std::function<void(bool)> answer) override;
    void showSetup(std::shared_ptr<const PortableLibrary> snapshot, SetupHandlers handlers) override;
    bool hasSetup() const override { return !setup_.isNull(); }
    void setSetupWaiting(bool waiting) override;
    void closeSetup() override;
    void openFolderPicker() override;
    void alert(RestoreAlert alert, const QString& deviceName, std::function<void()> acknowledged) override;

    SearchingForTolvasViewController* picker() const { return picker_; }
    RestoreSetupViewController* setup() const { return setup_; }

private:
    Parts parts_;
    QPointer<SearchingForTolvasViewController> picker_;
    QPointer<RestoreSetupViewController> setup_;
};

} // namespace Tolva
