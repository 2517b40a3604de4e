#pragma once

#include <QString>

#include <optional>

namespace Tolva {

// One-way (this library pulls from the source) or two-way.
// Pure; any thread.
enum class SyncRelationshipKind { subscribe, sync };

QString rawValue(SyncRelationshipKind kind);
// Nothing for a text that names no kind.
std::optional<SyncRelationshipKind> syncRelationshipKind(const QString& raw);

} // namespace Tolva
