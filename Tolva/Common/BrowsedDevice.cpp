/*
 * Gives the interface access to the nearby device being browsed: its file transfers, its artwork
 * and requests for its files. The manager is fetched through a stored function at the moment of
 * use, and with none running the calls yield nothing or false. Transfer progress is read as a
 * table and mapped onto lasting objects, while artwork requests hand back a handle that can
 * silence their answer.
 */
#include "Tolva/Common/BrowsedDevice.h"

#include "TolvaCore/Nearby/Transport/MultipeerManager.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaModel/Entities/SongCollection.h"
#include "TolvaUI/Cells/ArtworkProvider.h"
#include "TolvaUI/Cells/ProgressSource.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <map>

namespace Tolva {

namespace {

// Cancelling does not stop the request at the manager; it clears a flag shared with the answer,
// which is then dropped. Destroying the handle cancels as well, so the caller must keep it for as
// long as it wants the image.
class AskedArtwork final : public PendingArtwork {
public:
    explicit AskedArtwork(std::shared_ptr<bool> wanted) : wanted_(std::move(wanted)) {}
    ~AskedArtwork() override { cancel(); }
    void cancel() override { *wanted_ = false; }

private:
    std::shared_ptr<bool> wanted_;
};

// The device's artwork of an entity's first song; nothing while no device is browsed.
class DeviceArtwork final : public ArtworkProvider {
public:
    explicit DeviceArtwork(BrowsedDevice::ManagerSource manager) : manager_(std::move(manager)) {}

    std::unique_ptr<PendingArtwork> requestArtwork(const MediaEntityPtr& entity, const QSizeF&, Completion completion) override
    {
        TOLVA_ASSERT_MAIN_THREAD();
        const auto manager = manager_ ? manager_() : nullptr;
        SongPtr song = std::dynamic_pointer_cast<Song>(entity);
        if (const auto* collection = dynamic_cast<const SongCollection*>(entity.get()); !song && collection && !collection->songs().empty())
            song = collection->songs().front();
        // A null result means nothing was asked, and the completion will not be called.
        if (!manager || !song || !manager->browsedPeer())
            return nullptr;
        auto wanted = std::make_shared<bool>(true);
        manager->requestArtworkImage(song->assetUrl(), [wanted, completion = std::move(completion)](std::optional<QImage> image) {
            // A request that brings no image still completes, with a null QImage.
            if (*wanted && completion)
                completion(image.value_or(QImage()));
        });
        return std::make_unique<AskedArtwork>(wanted);
    }

private:
    BrowsedDevice::ManagerSource manager_;
};

} // namespace

std::map<QString, TransferProgressPtr> NearbyTransfers::fileProgress() const
{
    TOLVA_ASSERT_MAIN_THREAD();
    const std::optional<QHash<QString, Multipeer::FileProgress>> files = table_ ? table_() : std::nullopt;
    std::map<QString, TransferProgressPtr> shown;
    if (!files) {
        kept_.clear();
        return shown;
    }
    for (auto it = files->cbegin(); it != files->cend(); ++it) {
        // A new file gets an empty slot here, filled below. While the stub flag stays the same,
        // say from 0.2 to 0.6 of a file, the same object is updated; when the flag flips, a new
        // object takes its place.
        TransferProgressPtr& progress = kept_[it.key()];
        if (!progress || progress->isStub() != it->stub)
            progress = std::make_shared<TransferProgress>(it->stub);
        progress->setFractionCompleted(it->fraction());
        shown.emplace(it.key(), progress);
    }
    // Files no longer in the table are forgotten, so one that returns later starts with a new
    // object.
    std::erase_if(kept_, [&files](const auto& entry) { return !files->contains(entry.first); });
    return shown;
}

void NearbyTransfers::followDeviceLost(QObject& context, std::function<void()> lost) const
{
    // Binding to the context ends the connection when that object is destroyed, so the callback
    // does not outlive it.
    if (events_)
        QObject::connect(events_, &Multipeer::NearbyEvents::browsedPeerLost, &context, std::move(lost));
}

// The manager source is declared first and so is set before the other two members copy it. They
// hold their own copies, not this device, and can outlive it.
BrowsedDevice::BrowsedDevice(ManagerSource manager, Multipeer::NearbyEvents* events)
    : manager_(std::move(manager)),
      progress_(std::make_shared<NearbyTransfers>([source = manager_]() -> std::optional<QHash<QString, Multipeer::FileProgress>> {
          const auto manager = source ? source() : nullptr;
          if (!manager)
              return std::nullopt;
          return manager->fileWorker().progressModel().fileProgress;
      }, events)),
      artwork_(std::make_shared<DeviceArtwork>(manager_))
{
}

bool BrowsedDevice::requestFiles(const QList<QUrl>& files)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const auto manager = manager_ ? manager_() : nullptr;
    if (!manager || !manager->browsedPeer() || files.isEmpty())
        return false;
    // True tells the caller that the files were asked for, not that they have arrived.
    manager->requestFiles(files);
    return true;
}

} // namespace Tolva
