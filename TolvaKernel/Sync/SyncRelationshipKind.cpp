/*
 * Turns the relationship kind into its text and back; whatever is not sync is written as
 * "subscribe", so a third kind would need its own branch.
 */
#include "TolvaKernel/Sync/SyncRelationshipKind.h"

#include "TolvaKernel/Sync/RawValue.h"

namespace Tolva {

QString rawValue(SyncRelationshipKind kind)
{
    return kind == SyncRelationshipKind::sync ? QStringLiteral("sync") : QStringLiteral("subscribe");
}

std::optional<SyncRelationshipKind> syncRelationshipKind(const QString& raw)
{
    return fromRawValue(raw, std::array{SyncRelationshipKind::subscribe, SyncRelationshipKind::sync});
}

} // namespace Tolva
