/*
 * Describes a library change as a kind and a set of song identifiers, and folds two waiting
 * changes into one. Merging may widen a hint but does not narrow it.
 */
#include "TolvaCore/Foundation/LibraryChangePayload.h"

namespace Tolva {

// A full refresh drops the identifiers it is given, so two full refreshes compare equal.
LibraryChangePayload::LibraryChangePayload(ChangeKind kind, QSet<QString> changedSongIDs)
    : kind_(kind), changedSongIDs_(kind == ChangeKind::fullRefresh ? QSet<QString>() : std::move(changedSongIDs))
{
}

const LibraryChangePayload& LibraryChangePayload::fullRefresh()
{
    static const LibraryChangePayload payload(ChangeKind::fullRefresh, {});
    return payload;
}

LibraryChangePayload LibraryChangePayload::merged(const LibraryChangePayload& waiting, const LibraryChangePayload& incoming)
{
    // Past the first test both kinds are equal, so looking at one of them for a full refresh is
    // enough.
    if (waiting.kind_ != incoming.kind_ || waiting.kind_ == ChangeKind::fullRefresh)
        return fullRefresh();
    // songsAdded {a, b} and songsAdded {b, c} give songsAdded {a, b, c}.
    return LibraryChangePayload(waiting.kind_, waiting.changedSongIDs_ | incoming.changedSongIDs_);
}

QString caseName(LibraryChangePayload::ChangeKind kind)
{
    switch (kind) {
    case LibraryChangePayload::ChangeKind::songsAdded:
        return QStringLiteral("songsAdded");
    case LibraryChangePayload::ChangeKind::songsRemoved:
        return QStringLiteral("songsRemoved");
    case LibraryChangePayload::ChangeKind::metadataUpdated:
        return QStringLiteral("metadataUpdated");
    case LibraryChangePayload::ChangeKind::fullRefresh:
        break;
    }
    return QStringLiteral("fullRefresh");
}

} // namespace Tolva
