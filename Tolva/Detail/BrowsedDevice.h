#pragma once

#include "Tolva/Detail/NearbyLibraryDevice.h"

#include <functional>
#include <memory>

namespace Tolva {

namespace Multipeer {
class MultipeerManager;
}

// The device whose library the running nearby manager has open. The manager is asked for each time,
// since it starts only once this device's identity is read and stops with nearby sharing. GUI thread.
class BrowsedDevice final : public NearbyLibraryDevice {
public:
    using ManagerSource = std::function<std::shared_ptr<Multipeer::MultipeerManager>()>;

    explicit BrowsedDevice(ManagerSource manager);

    bool requestFiles(const QList<QUrl>& files) override;
    std::shared_ptr<const ProgressSource> progress() const override { return progress_; }
    std::shared_ptr<ArtworkProvider> artwork() const override { return artwork_; }

private:
    ManagerSource manager_;
    std::shared_ptr<const ProgressSource> progress_;
    std::shared_ptr<ArtworkProvider> artwork_;
};

} // namespace Tolva
