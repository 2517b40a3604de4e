#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace Tolva {

// The cloud mirror of song flags, as flag changes report to it.
class FlagCloudSyncing {
public:
    virtual ~FlagCloudSyncing() = default;
    virtual void schedulePush() = 0;
    virtual void stampFieldVersion(const QStringList& fields, const QString& songID) = 0;
    // A flag value another machine set, about to be written here: the stamp its write makes is the
    // sender's, so the value is never taken for this machine's own edit.
    virtual void expectReceivedValue(const QString& songID, const QString& field, const QDateTime& at, const QString& device)
    {
        static_cast<void>(songID), static_cast<void>(field), static_cast<void>(at), static_cast<void>(device);
    }
};

} // namespace Tolva
