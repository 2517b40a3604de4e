#include "TolvaKernel/Sync/SyncRelationshipKind.h"

namespace Tolva {

QString rawValue(SyncRelationshipKind kind)
{
    return kind == SyncRelationshipKind::sync ? QStringLiteral("sync") : QStringLiteral("subscribe");
}

std::optional<SyncRelationshipKind> syncRelationshipKind(const QString& raw)
{
    if (raw == u"subscribe")
        return SyncRelationshipKind::subscribe;
    if (raw == u"sync")
        return SyncRelationshipKind::sync;
    return std::nullopt;
}

} // namespace Tolva
