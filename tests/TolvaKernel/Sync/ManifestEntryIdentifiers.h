#pragma once

#include "TolvaKernel/Sync/LibraryManifest.h"

#include <QStringList>

namespace SyncTesting {

// The identifiers of manifest entries, in their order.
inline QStringList identifiers(const QList<Tolva::SongManifestEntry>& entries)
{
    QStringList list;
    for (const auto& entry : entries)
        list.append(entry.identifier);
    return list;
}

} // namespace SyncTesting
