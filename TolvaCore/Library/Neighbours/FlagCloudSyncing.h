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

    // Posted once a user's flag edit is stamped, for the mirror of flags to publish it.
    static const QString& flagsEdited()
    {
        static const QString name = QStringLiteral("Song flags have been edited.");
        return name;
    }
};

} // namespace Tolva
