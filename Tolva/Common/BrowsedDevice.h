#pragma once

#include "Tolva/Common/NearbyLibraryDevice.h"

#include "TolvaCore/Nearby/Files/DownloadProgressModel.h"
#include "TolvaUI/Cells/ProgressSource.h"

#include <QHash>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace Tolva {

namespace Multipeer {
class MultipeerManager;
class NearbyEvents;
}

// The nearby layer's transfers, file name to progress, as download buttons read them. A button knows a
// transfer by its object, so each file keeps one object while it runs, replaced only when its stand-in
// gives way to the transfer itself. GUI thread.
class NearbyTransfers final : public ProgressSource {
public:
    // The transfers now; none while no manager runs.
    using Table = std::function<std::optional<QHash<QString, Multipeer::FileProgress>>()>;

    // `events` tell when the browsed device goes; they outlive these transfers. None: never.
    explicit NearbyTransfers(Table table, Multipeer::NearbyEvents* events = nullptr)
        : table_(std::move(table)), events_(events)
    {
    }
    std::map<QString, TransferProgressPtr> fileProgress() const override;
    void followDeviceLost(QObject& context, std::function<void()> lost) const override;

private:
    Table table_;
    Multipeer::NearbyEvents* events_;
    mutable std::map<QString, TransferProgressPtr> kept_;
};

// The device whose library the running nearby manager has open. The manager is asked for each time,
// since it starts only once this device's identity is read and stops with nearby sharing. GUI thread.
class BrowsedDevice final : public NearbyLibraryDevice {
public:
    using ManagerSource = std::function<std::shared_ptr<Multipeer::MultipeerManager>()>;

    // `events`, which outlive the device, tell when it goes; none: never.
    explicit BrowsedDevice(ManagerSource manager, Multipeer::NearbyEvents* events = nullptr);

    bool requestFiles(const QList<QUrl>& files) override;
    std::shared_ptr<const ProgressSource> progress() const override { return progress_; }
    std::shared_ptr<ArtworkProvider> artwork() const override { return artwork_; }

private:
    ManagerSource manager_;
    std::shared_ptr<const ProgressSource> progress_;
    std::shared_ptr<ArtworkProvider> artwork_;
};

} // namespace Tolva
