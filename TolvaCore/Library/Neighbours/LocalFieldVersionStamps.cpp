#include "TolvaCore/Library/Neighbours/LocalFieldVersionStamps.h"

#include "TolvaCore/Foundation/SharedContainerDefaults.h"
#include "TolvaCore/Library/Changes/LibraryMirror.h"

#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Defaults/Defaults.h"

namespace Tolva {

void LocalFieldVersionStamps::stampFieldVersion(const QStringList& fields, const QString& songID)
{
    if (fields.isEmpty())
        return;
    // The machine's identifier as it is now; the empty text before it has one.
    const QString device = VeskKitCore::Defaults::stringFor(SharedContainerDefaults::sharingIdentifier()).value_or(QString());
    const QDateTime now = VeskKitCore::Clock::current().now();
    for (const QString& field : fields) {
        // A received value keeps its sender's stamp, written in the same order as the value itself.
        const Stamp stamp = received_.take({songID, field});
        const bool wasReceived = stamp.at.isValid();
        mirror_.performOnDatabaseQueue(QStringLiteral("field version stamp"),
                                       [field, songID, at = wasReceived ? stamp.at : now,
                                        by = wasReceived ? stamp.device : device](LibraryDatabase& database) {
                                           database.fieldVersions().recordFieldVersions(songID, {field}, at, by);
                                       });
    }
}

void LocalFieldVersionStamps::expectReceivedValue(const QString& songID, const QString& field, const QDateTime& at, const QString& device)
{
    received_.insert({songID, field}, {at, device});
}

void LocalFieldVersionStamps::schedulePush()
{
    events_.flagsEdited();
}

} // namespace Tolva
