#pragma once

#include "TolvaCore/Library/Neighbours/LibrarySubscriptions.h"

#include <memory>

namespace Tolva {

class Library;

// What deleting songs needs of subscriptions, read from the library's sync rows: which of the songs a
// subscription delivered, the sources' names, and the deletion records that keep a source from
// delivering a deleted song again.
class FolderSubscriptions final : public LibrarySubscriptions {
public:
    // The library is found when asked (it is made after its neighbours).
    FolderSubscriptions() = default;

    std::vector<SubscribedDelivery> subscribedDeliveries(const SongList& songs) override;
    QStringList sourceDisplayNames(const std::vector<SubscribedDelivery>& deliveries) override;
    void recordExclusion(const std::vector<SubscribedDelivery>& deliveries) override;
};

} // namespace Tolva
