#pragma once

#include <QString>
#include <QStringList>

namespace Tolva {

// The cloud mirror of song flags, as flag changes report to it.
class FlagCloudSyncing {
public:
    virtual ~FlagCloudSyncing() = default;
    virtual void schedulePush() = 0;
    virtual void stampFieldVersion(const QStringList& fields, const QString& songID) = 0;
};

} // namespace Tolva
