#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace Tolva {

class LibraryDatabase;

// The folder subscriptions' view of the sync tables, through the library database's sync record store:
// which songs a subscription source delivered, which the user deleted on it, and the subscriptions
// themselves. Each call runs on the caller's thread and throws the database's error.
namespace SyncRecords {

// The key deletion records carry: title, artist (album artist first), album, whole seconds and track,
// each normalised, joined by U+001F.
QString fuzzyKey(const std::optional<QString>& title, const std::optional<QString>& artist,
                 const std::optional<QString>& album, double duration, int trackNumber);

struct Relationship {
    QString id;
    QString kind = QStringLiteral("subscribe");
    QString sourceKind = QStringLiteral("folder");
    QString sourceKey;
    QString displayName;
    QString state = QStringLiteral("active");
    bool mirrorDeletions = false;
    QDateTime createdAt;
    std::optional<QDateTime> lastSessionAt;
    std::optional<QString> lastSessionSummary;
};

struct Provenance {
    QString songID;
    bool orphaned = false;
};

QStringList exclusionKeys(const LibraryDatabase& database, const QString& sourceKey);
void recordExclusion(LibraryDatabase& database, const QString& sourceKey, const QString& fuzzyKey,
                     const std::optional<QString>& title, const std::optional<QString>& artist);
void recordProvenance(LibraryDatabase& database, const QString& sourceKey, const QStringList& songIDs,
                      const QDateTime& date);
std::vector<Provenance> provenance(const LibraryDatabase& database, const QString& sourceKey);
// The source key of every song among `songIDs` that a subscription delivered and still vouches for.
QHash<QString, QString> deliveringSources(const LibraryDatabase& database, const QStringList& songIDs);
void markOrphaned(LibraryDatabase& database, const QStringList& songIDs, const QString& sourceKey, const QDateTime& date);
std::optional<Relationship> relationship(const LibraryDatabase& database, const QString& kind,
                                         const QString& sourceKind, const QString& sourceKey);
std::vector<Relationship> allRelationships(const LibraryDatabase& database);
void saveRelationship(LibraryDatabase& database, const Relationship& relationship);
void deleteRelationship(LibraryDatabase& database, const QString& id);
// Song identifier → the newest local edit stamp.
QHash<QString, QDateTime> latestFieldVersionDates(const LibraryDatabase& database);

} // namespace SyncRecords
} // namespace Tolva
