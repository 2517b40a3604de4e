#include "TolvaCore/Library/Neighbours/LocalFieldVersionStamps.h"

#include "TolvaCore/Foundation/SharedContainerDefaults.h"
#include "TolvaCore/Library/Changes/LibraryMirror.h"

#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Notifications/NotificationCenter.h"

namespace Tolva {

void LocalFieldVersionStamps::stampFieldVersion(const QStringList& fields, const QString& songID)
{
    if (fields.isEmpty())
        return;
    // The machine's identifier as it is now; the empty text before it has one.
    const QString device = VeskKitCore::Defaults::stringFor(SharedContainerDefaults::sharingIdentifier()).value_or(QString());
    mirror_.performOnDatabaseQueue(
        QStringLiteral("field version stamp"),
        [fields, songID, device, at = VeskKitCore::Clock::current().now()](LibraryDatabase& database) {
            database.fieldVersions().recordFieldVersions(songID, fields, at, device);
        });
}

void LocalFieldVersionStamps::schedulePush()
{
    VeskKitCore::NotificationCenter::defaultCenter().post(flagsEdited());
}

} // namespace Tolva
