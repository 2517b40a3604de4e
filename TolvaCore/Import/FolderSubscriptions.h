#pragma once

#include "TolvaCore/Library/Neighbours/LibrarySubscriptions.h"

#include <memory>

namespace Tolva {

class LibraryDatabase;
class LibraryHolder;

// What deleting songs needs of subscriptions, read from the library's sync rows: which of the songs a
// subscription delivered, the sources' names, and the deletion records that keep a source from
// delivering a deleted song again.
class FolderSubscriptions final : public LibrarySubscriptions {
public:
    // The library is found in `library` when asked (it is made after its neighbours).
    explicit FolderSubscriptions(std::shared_ptr<const LibraryHolder> library) : library_(std::move(library)) {}

    std::vector<SubscribedDelivery> subscribedDeliveries(const SongList& songs) override;
    QStringList sourceDisplayNames(const std::vector<SubscribedDelivery>& deliveries) override;
    void recordExclusion(const std::vector<SubscribedDelivery>& deliveries) override;

private:
    std::shared_ptr<LibraryDatabase> database() const;

    std::shared_ptr<const LibraryHolder> library_;
};

} // namespace Tolva
