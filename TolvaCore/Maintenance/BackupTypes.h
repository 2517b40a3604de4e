#pragma once

#include "VeskKitCore/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace Tolva {

enum class BackupTrigger { appLaunch, libraryUpdate, manual, preRestore };
enum class BackupFormat { legacy, sqlite };

QString rawValue(BackupTrigger trigger);
QString rawValue(BackupFormat format);
std::optional<BackupTrigger> backupTriggerFromRawValue(const QString& raw);
std::optional<BackupFormat> backupFormatFromRawValue(const QString& raw);

struct BackupMetadata {
    QDateTime createdAt;
    double libraryVersion = 4;
    qint64 songCount = 0;
    qint64 favoriteCount = 0;
    qint64 totalPlayCount = 0;
    BackupTrigger trigger = BackupTrigger::manual;
    qint64 sizeBytes = 0;
    QString appVersion;
    QString appBuild;
    BackupFormat format = BackupFormat::sqlite;
};

struct BackupEntry {
    QString filename;
    BackupMetadata metadata;

    // Medium date, short time, current locale.
    QString formattedDate() const;
    bool operator==(const BackupEntry& other) const { return filename == other.filename; }
};

// Newest first; new entries go to the front.
struct BackupManifest {
    int version = 1;
    std::vector<BackupEntry> backups;
};

// Only "library-backup-" names of plain characters are ever joined onto the backups folder: a name
// read from the manifest on disk must not reach outside it.
bool isPlainBackupFilename(const QString& filename);

enum class BackupManifestErrorCode { notJSON, missingKey, wrongType, unknownValue };
using BackupManifestError = VeskKitCore::ErrorOf<BackupManifestErrorCode>;

// Dates as seconds since 2001-01-01T00:00:00Z. Entries whose name is not a plain backup name are left
// out; anything else wrong makes the whole manifest unreadable (throws BackupManifestError).
BackupManifest decodeBackupManifest(const QByteArray& json);
QByteArray encodeBackupManifest(const BackupManifest& manifest);

struct BackupResult {
    enum class Kind { success, skipped, failed };
    Kind kind = Kind::failed;
    std::optional<BackupEntry> entry; // success
    QString reason;                   // skipped: the reason; failed: the error's text
};

enum class BackupErrorCode { backupNotFound, restorationFailed };

// The restore's errors, with their user-facing descriptions.
class BackupError : public VeskKitCore::ErrorOf<BackupErrorCode> {
public:
    static BackupError backupNotFound(const QString& filename);
    static BackupError restorationFailed(const QString& underlying);

private:
    using ErrorOf::ErrorOf;
};

} // namespace Tolva
