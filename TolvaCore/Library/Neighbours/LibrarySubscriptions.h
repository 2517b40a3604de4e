#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace Tolva {

// A song that a subscription source delivered, with the key of that source.
struct SubscribedDelivery {
    SongPtr song;
    QString sourceKey;
};

// What deleting songs needs of library synchronisation's subscriptions.
class LibrarySubscriptions {
public:
    virtual ~LibrarySubscriptions() = default;
    // Those of the songs that a subscription delivered; empty while the database is unavailable.
    virtual std::vector<SubscribedDelivery> subscribedDeliveries(const SongList& songs) = 0;
    // The display names of the sources behind the deliveries.
    virtual QStringList sourceDisplayNames(const std::vector<SubscribedDelivery>& deliveries) = 0;
    // Keeps the sources from delivering these songs again.
    virtual void recordExclusion(const std::vector<SubscribedDelivery>& deliveries) = 0;
};

class NoSubscriptions final : public LibrarySubscriptions {
public:
    std::vector<SubscribedDelivery> subscribedDeliveries(const SongList&) override { return {}; }
    QStringList sourceDisplayNames(const std::vector<SubscribedDelivery>&) override { return {}; }
    void recordExclusion(const std::vector<SubscribedDelivery>&) override {}
};

} // namespace Tolva
