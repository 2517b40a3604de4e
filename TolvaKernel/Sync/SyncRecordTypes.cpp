/*
 * Turns a relationship's source kind and state into fixed texts and back. The texts are spelled
 * only in the two switches, while the reverse functions pass a list of cases to fromRawValue, so a
 * new enumerator needs an entry in both its switch and its list.
 */
#include "TolvaKernel/Sync/SyncRecordTypes.h"

#include "TolvaKernel/Sync/RawValue.h"

namespace Tolva {

QString rawValue(SyncRelationshipRecord::SourceKind kind)
{
    switch (kind) {
    case SyncRelationshipRecord::SourceKind::peer: return QStringLiteral("peer");
    case SyncRelationshipRecord::SourceKind::folder: return QStringLiteral("folder");
    case SyncRelationshipRecord::SourceKind::watch: return QStringLiteral("watch");
    }
    // Reached only by a value outside the enumerators; without a default label the compiler can
    // warn about a forgotten case.
    return QString();
}

QString rawValue(SyncRelationshipRecord::State state)
{
    switch (state) {
    case SyncRelationshipRecord::State::pendingAccept: return QStringLiteral("pendingAccept");
    case SyncRelationshipRecord::State::active: return QStringLiteral("active");
    case SyncRelationshipRecord::State::paused: return QStringLiteral("paused");
    }
    return QString();
}

std::optional<SyncRelationshipRecord::SourceKind> sourceKind(const QString& raw)
{
    using Kind = SyncRelationshipRecord::SourceKind;
    return fromRawValue(raw, std::array{Kind::peer, Kind::folder, Kind::watch});
}

std::optional<SyncRelationshipRecord::State> relationshipState(const QString& raw)
{
    using State = SyncRelationshipRecord::State;
    return fromRawValue(raw, std::array{State::pendingAccept, State::active, State::paused});
}

} // namespace Tolva
