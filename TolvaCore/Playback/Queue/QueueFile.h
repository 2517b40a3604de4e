#pragma once

#include "VeskKitCore/Error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace Tolva {

// What the queue file "Tolva Queue.json" holds.
struct PersistedQueueState {
    QStringList originalIDs;
    QStringList activeIDs;
    QStringList historyIDs;
    std::optional<std::int64_t> currentIndex;
    bool isShuffleEnabled = false;
    QString repeatMode = QStringLiteral("off");
    bool operator==(const PersistedQueueState&) const = default;
};

namespace QueueFile {
QString defaultPath();
QByteArray encode(const PersistedQueueState& state);
// None when the text is no object, or one of the five required keys is missing or mistyped.
std::optional<PersistedQueueState> decode(const QByteArray& bytes);
// None when there is no file; throws VeskKitCore::StorageError when there is one that cannot be read or
// decoded.
std::optional<PersistedQueueState> read(const QString& path);
// Atomic: a failed write leaves the previous file. Throws VeskKitCore::StorageError.
void write(const QString& path, const PersistedQueueState& state);
} // namespace QueueFile

} // namespace Tolva
