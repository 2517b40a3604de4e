/*
 * Reads and writes the JSON manifest of backups, and holds the text forms of its enums, the
 * filename check and the restore errors. Decoding is strict: the required helpers fetch a key and
 * check its type, and fail throws at the first mismatch, so a caller gets a usable manifest or an
 * exception. Encoding writes the same keys, so encodeMetadata and decodeMetadata have to change
 * together. The raw enum strings are part of the stored format: renaming one makes manifests
 * already written with it unreadable.
 */
#include "TolvaCore/Maintenance/BackupTypes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>

namespace Tolva {

namespace {

// Both date conversions start from this one UTC value, so a date that is written and read back
// lands on the same moment.
const QDateTime& referenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}

double secondsSinceReference(const QDateTime& date)
{
    return static_cast<double>(referenceDate().msecsTo(date)) / 1000.0;
}

QDateTime dateFromReference(double seconds)
{
    // Rounds to the nearest millisecond instead of truncating, because a fraction such as 0.29 has
    // no exact double and could otherwise come back one millisecond short.
    return referenceDate().addMSecs(static_cast<qint64>(std::llround(seconds * 1000.0)));
}

// Marked noreturn because callers rely on it: decodeMetadata dereferences an optional right after
// the check that calls this.
[[noreturn]] void fail(BackupManifestErrorCode code, const QString& message)
{
    throw BackupManifestError(code, message);
}

QJsonValue required(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    // An absent key reads as undefined, whereas a JSON null is a value: null passes here and is
    // rejected by the type check of the caller as wrongType.
    if (value.isUndefined())
        fail(BackupManifestErrorCode::missingKey, QStringLiteral("missing key \"%1\"").arg(QLatin1String(key)));
    return value;
}

double requiredNumber(const QJsonObject& object, const char* key)
{
    const QJsonValue value = required(object, key);
    if (!value.isDouble())
        fail(BackupManifestErrorCode::wrongType, QStringLiteral("\"%1\" is not a number").arg(QLatin1String(key)));
    return value.toDouble();
}

qint64 requiredInteger(const QJsonObject& object, const char* key)
{
    const double number = requiredNumber(object, key);
    // JSON numbers arrive as doubles, which hold every integer exactly up to 2^53, about 9.007e15.
    // The limit of 9.0e15 stays below that, so the cast is exact and cannot overflow. 12.0 passes
    // as 12, while 12.5 is refused.
    if (!std::isfinite(number) || number != std::trunc(number) || std::fabs(number) > 9.0e15)
        fail(BackupManifestErrorCode::wrongType, QStringLiteral("\"%1\" is not an integer").arg(QLatin1String(key)));
    return static_cast<qint64>(number);
}

QString requiredString(const QJsonObject& object, const char* key)
{
    const QJsonValue value = required(object, key);
    if (!value.isString())
        fail(BackupManifestErrorCode::wrongType, QStringLiteral("\"%1\" is not text").arg(QLatin1String(key)));
    return value.toString();
}

BackupMetadata decodeMetadata(const QJsonObject& object)
{
    BackupMetadata metadata;
    const double created = requiredNumber(object, "createdAt");
    // Keeps the later multiplication by 1000 within qint64: at most 1.0e11 seconds becomes 1.0e14
    // milliseconds.
    if (!std::isfinite(created) || std::fabs(created) > 1.0e11)
        fail(BackupManifestErrorCode::wrongType, QStringLiteral("\"createdAt\" is out of range"));
    metadata.createdAt = dateFromReference(created);
    metadata.libraryVersion = requiredNumber(object, "libraryVersion");
    metadata.songCount = requiredInteger(object, "songCount");
    metadata.favoriteCount = requiredInteger(object, "favoriteCount");
    metadata.totalPlayCount = requiredInteger(object, "totalPlayCount");
    const auto trigger = backupTriggerFromRawValue(requiredString(object, "trigger"));
    if (!trigger)
        fail(BackupManifestErrorCode::unknownValue, QStringLiteral("unknown trigger"));
    metadata.trigger = *trigger;
    metadata.sizeBytes = requiredInteger(object, "sizeBytes");
    metadata.appVersion = requiredString(object, "appVersion");
    metadata.appBuild = requiredString(object, "appBuild");
    // A manifest entry without a format key counts as legacy, although a new BackupMetadata
    // defaults to sqlite. A key that is present must hold known text; null or an unknown word
    // throws.
    metadata.format = BackupFormat::legacy;
    if (object.contains(QLatin1String("format"))) {
        const auto format = backupFormatFromRawValue(requiredString(object, "format"));
        if (!format)
            fail(BackupManifestErrorCode::unknownValue, QStringLiteral("unknown format"));
        metadata.format = *format;
    }
    return metadata;
}

// Counts go out as doubles, the form requiredInteger reads back. The format is written every time,
// so an entry that was legacy for lack of the key says so explicitly once it is saved again.
QJsonObject encodeMetadata(const BackupMetadata& metadata)
{
    return QJsonObject{
        {QStringLiteral("createdAt"), secondsSinceReference(metadata.createdAt)},
        {QStringLiteral("libraryVersion"), metadata.libraryVersion},
        {QStringLiteral("songCount"), static_cast<double>(metadata.songCount)},
        {QStringLiteral("favoriteCount"), static_cast<double>(metadata.favoriteCount)},
        {QStringLiteral("totalPlayCount"), static_cast<double>(metadata.totalPlayCount)},
        {QStringLiteral("trigger"), rawValue(metadata.trigger)},
        {QStringLiteral("sizeBytes"), static_cast<double>(metadata.sizeBytes)},
        {QStringLiteral("appVersion"), metadata.appVersion},
        {QStringLiteral("appBuild"), metadata.appBuild},
        {QStringLiteral("format"), rawValue(metadata.format)},
    };
}

} // namespace

QString rawValue(BackupTrigger trigger)
{
    switch (trigger) {
    case BackupTrigger::appLaunch: return QStringLiteral("app_launch");
    case BackupTrigger::libraryUpdate: return QStringLiteral("library_update");
    case BackupTrigger::manual: return QStringLiteral("manual");
    case BackupTrigger::preRestore: return QStringLiteral("pre_restore");
    }
    // Reached only by a value outside the enumerators; the empty text matches no trigger when read
    // back.
    return {};
}

QString rawValue(BackupFormat format)
{
    return format == BackupFormat::legacy ? QStringLiteral("legacy") : QStringLiteral("sqlite");
}

std::optional<BackupTrigger> backupTriggerFromRawValue(const QString& raw)
{
    // The search reuses rawValue, so each string is spelled once. A new trigger must be added to
    // this list too, or it could be written but not read. The match is exact, including case.
    for (BackupTrigger trigger : {BackupTrigger::appLaunch, BackupTrigger::libraryUpdate, BackupTrigger::manual,
                                  BackupTrigger::preRestore})
        if (rawValue(trigger) == raw)
            return trigger;
    return std::nullopt;
}

std::optional<BackupFormat> backupFormatFromRawValue(const QString& raw)
{
    for (BackupFormat format : {BackupFormat::legacy, BackupFormat::sqlite})
        if (rawValue(format) == raw)
            return format;
    return std::nullopt;
}

QString BackupEntry::formattedDate() const
{
    // The date is turned into local time before it is split into day and time: 23:30 UTC shows as
    // 00:30 of the next day at UTC+1.
    const QLocale locale;
    return locale.toString(metadata.createdAt.toLocalTime().date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + locale.toString(metadata.createdAt.toLocalTime().time(), QLocale::ShortFormat);
}

bool isPlainBackupFilename(const QString& filename)
{
    // The character class has no slash, so "library-backup-a/b" fails, and the bare prefix fails
    // because at least one character must follow it. Dots are allowed for extensions, hence the
    // separate test that refuses two in a row.
    static const QRegularExpression pattern(QStringLiteral("^library-backup-[A-Za-z0-9_.-]{1,200}$"));
    return pattern.match(filename).hasMatch() && !filename.contains(QStringLiteral(".."));
}

BackupManifest decodeBackupManifest(const QByteArray& json)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        fail(BackupManifestErrorCode::notJSON, QStringLiteral("manifest is not a JSON object"));
    const QJsonObject root = document.object();
    BackupManifest manifest;
    // An integer beyond the range of int is clamped, not rejected: 3000000000 becomes 2147483647.
    // The version is passed on without being compared with a supported one.
    manifest.version = static_cast<int>(std::clamp<qint64>(requiredInteger(root, "version"), INT_MIN, INT_MAX));
    const QJsonValue backups = required(root, "backups");
    if (!backups.isArray())
        fail(BackupManifestErrorCode::wrongType, QStringLiteral("\"backups\" is not a list"));
    for (const QJsonValue& value : backups.toArray()) {
        if (!value.isObject())
            fail(BackupManifestErrorCode::wrongType, QStringLiteral("a backup entry is not an object"));
        const QJsonObject object = value.toObject();
        BackupEntry entry;
        entry.filename = requiredString(object, "filename");
        const QJsonValue metadata = required(object, "metadata");
        if (!metadata.isObject())
            fail(BackupManifestErrorCode::wrongType, QStringLiteral("\"metadata\" is not an object"));
        entry.metadata = decodeMetadata(metadata.toObject());
        // The name is checked after the metadata is decoded, so broken metadata throws even in an
        // entry that would have been left out. The entries that remain keep their order from the
        // file.
        if (isPlainBackupFilename(entry.filename))
            manifest.backups.push_back(std::move(entry));
    }
    return manifest;
}

QByteArray encodeBackupManifest(const BackupManifest& manifest)
{
    QJsonArray backups;
    for (const BackupEntry& entry : manifest.backups)
        backups.append(QJsonObject{{QStringLiteral("filename"), entry.filename},
                                   {QStringLiteral("metadata"), encodeMetadata(entry.metadata)}});
    return QJsonDocument(QJsonObject{{QStringLiteral("version"), manifest.version}, {QStringLiteral("backups"), backups}})
        .toJson(QJsonDocument::Compact);
}

BackupError BackupError::backupNotFound(const QString& filename)
{
    return BackupError(BackupErrorCode::backupNotFound, QStringLiteral("Backup file not found: ") + filename);
}

// The text of the underlying error is appended unchanged, so the message shown to the user carries
// the cause.
BackupError BackupError::restorationFailed(const QString& underlying)
{
    return BackupError(BackupErrorCode::restorationFailed, QStringLiteral("Failed to restore backup: ") + underlying);
}

} // namespace Tolva
