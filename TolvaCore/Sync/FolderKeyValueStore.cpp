/*
 * Keeps key-value pairs as files in a folder that other processes may change too, one file per
 * key: raw bytes under one suffix, typed JSON under the other. Reads and writes go to the disk
 * each time; what stays in memory is lastSeen_, a stamp per file. The watcher and synchronize lead
 * to rescan, which compares the folder with those stamps and emits changedExternally, while
 * setValue and remove update the stamps so that their own writes are not reported. mutex_ guards
 * folder_ and lastSeen_, and files are listed without holding it.
 */
#include "TolvaCore/Sync/FolderKeyValueStore.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"
#include "VeskKitCore/Storage/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

#include <cmath>

namespace Tolva::Sync {

namespace {

// The name filters in list spell out both suffixes again, so a change here has to be made there
// too.
const QString bytesSuffix = QStringLiteral(".bin");
const QString typedSuffix = QStringLiteral(".json");
constexpr qsizetype longestKey = 200;
// A value file larger than this is not one of ours.
constexpr qint64 largestValueFile = qint64(16) * 1024 * 1024;

// A date whose written form reads back: Qt's ISO text holds years 0 to 9999 only.
bool isKeepableDate(const QDateTime& date)
{
    return date.isValid() && QDateTime::fromString(date.toUTC().toString(Qt::ISODateWithMs), Qt::ISODateWithMs).isValid();
}

QJsonValue typed(const char* type, const QJsonValue& value)
{
    return QJsonObject{{QStringLiteral("type"), QLatin1String(type)}, {QStringLiteral("value"), value}};
}

// A null result means the type has no stored form. Inside a list or map such an element becomes a
// JSON null without failing the whole, which is why isStorable looks at the elements first.
QJsonValue encode(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return typed("bool", value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        // As text, so that every 64-bit value comes back exactly.
        return typed("integer", QString::number(value.toLongLong()));
    // Apart from the signed kinds, because a value above 9223372036854775807 does not fit
    // toLongLong.
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        return typed("integer", QString::number(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return typed("real", value.toDouble());
    case QMetaType::QString:
        return typed("string", value.toString());
    case QMetaType::QDateTime:
        return typed("date", value.toDateTime().toUTC().toString(Qt::ISODateWithMs));
    case QMetaType::QByteArray:
        return typed("data", QString::fromLatin1(value.toByteArray().toBase64()));
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QJsonArray list;
        for (const QVariant& element : value.toList())
            list.append(encode(element));
        return typed("array", list);
    }
    case QMetaType::QVariantMap: {
        QJsonObject map;
        const QVariantMap source = value.toMap();
        for (auto entry = source.begin(); entry != source.end(); ++entry)
            map.insert(entry.key(), encode(entry.value()));
        return typed("dictionary", map);
    }
    default:
        break;
    }
    return QJsonValue();
}

// The named type and the JSON kind must agree, otherwise there is no value. The width of an
// integer is not kept: an int 7 comes back as a qlonglong 7.
std::optional<QVariant> decode(const QJsonValue& json)
{
    const QJsonObject object = json.toObject();
    const QString type = object.value(QLatin1String("type")).toString();
    const QJsonValue value = object.value(QLatin1String("value"));
    if (type == QLatin1String("bool") && value.isBool())
        return QVariant(value.toBool());
    if (type == QLatin1String("integer") && value.isString()) {
        bool ok = false;
        const qlonglong number = value.toString().toLongLong(&ok);
        if (ok)
            return QVariant(number);
        // Reached by text outside the signed range: "18446744073709551615" fails above and is read
        // here, while "abc" fails both times.
        const qulonglong large = value.toString().toULongLong(&ok);
        return ok ? std::optional(QVariant(large)) : std::nullopt;
    }
    if (type == QLatin1String("real") && value.isDouble())
        return QVariant(value.toDouble());
    if (type == QLatin1String("string") && value.isString())
        return QVariant(value.toString());
    if (type == QLatin1String("date") && value.isString()) {
        const QDateTime date = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
        return isKeepableDate(date) ? std::optional(QVariant(date)) : std::nullopt;
    }
    if (type == QLatin1String("data") && value.isString()) {
        // The default decoding skips invalid characters and would return other bytes than were
        // stored; this option makes damaged text fail.
        const auto bytes = QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        return bytes ? std::optional(QVariant(*bytes)) : std::nullopt;
    }
    if (type == QLatin1String("array") && value.isArray()) {
        QVariantList list;
        for (const QJsonValue& element : value.toArray()) {
            std::optional<QVariant> decoded = decode(element);
            // One unreadable element drops the whole list, so the caller never gets a shortened
            // one with shifted positions.
            if (!decoded)
                return std::nullopt;
            list.append(std::move(*decoded));
        }
        return QVariant(list);
    }
    if (type == QLatin1String("dictionary") && value.isObject()) {
        QVariantMap map;
        const QJsonObject source = value.toObject();
        for (auto entry = source.begin(); entry != source.end(); ++entry) {
            std::optional<QVariant> decoded = decode(entry.value());
            if (!decoded)
                return std::nullopt;
            map.insert(entry.key(), std::move(*decoded));
        }
        return QVariant(map);
    }
    return std::nullopt;
}

struct ValueFile {
    QString path;
    bool holdsBytes = false;
};

// The newer of a key's two files when both are there (another process changed the value's kind).
std::optional<ValueFile> fileOf(const QString& folder, const QString& key)
{
    const QFileInfo bytes(folder + u'/' + key + bytesSuffix);
    const QFileInfo typedFile(folder + u'/' + key + typedSuffix);
    const bool hasBytes = bytes.isFile();
    const bool hasTyped = typedFile.isFile();
    // At equal times the raw file wins.
    if (hasBytes && (!hasTyped || bytes.lastModified() >= typedFile.lastModified()))
        return ValueFile{bytes.filePath(), true};
    if (hasTyped)
        return ValueFile{typedFile.filePath(), false};
    return std::nullopt;
}

bool folderIsReadable(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const QFileInfo info(folder);
    // On a directory, the execute permission is what allows the files inside to be reached. Write
    // permission is not asked for, so a read-only folder counts as available and fails at the
    // write.
    return info.isDir() && info.isReadable() && info.isExecutable();
}

} // namespace

FolderKeyValueStore::FolderKeyValueStore(QObject* parent) : QObject(parent)
{
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { rescan(); });
}

void FolderKeyValueStore::setFolder(const QString& path)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Makes spellings of one folder equal, so "/a/b/" after "/a/b" returns below without
    // announcing another folder.
    const QString cleaned = path.isEmpty() ? QString() : QDir::cleanPath(QDir(path).absolutePath());
    {
        std::lock_guard lock(mutex_);
        if (cleaned == folder_)
            return;
        folder_ = cleaned;
        lastSeen_.clear();
    }
    // QFileSystemWatcher warns when given an empty list.
    if (!watcher_.directories().isEmpty())
        watcher_.removePaths(watcher_.directories());
    wasAvailable_ = folderIsReadable(cleaned);
    if (wasAvailable_) {
        // Taken before the signal, so that files already in the new folder are not reported one by
        // one by the next rescan.
        const Listing listing = list(cleaned);
        std::lock_guard lock(mutex_);
        lastSeen_ = listing;
    }
    watch();
    qCInfo(Log::sync) << "Shared settings folder:" << (cleaned.isEmpty() ? QStringLiteral("none") : cleaned);
    // Sent with the new state in place and mutex_ released, since a listener may call straight
    // back into methods that lock it.
    emit changedExternally(ChangeReason::accountChange, {});
}

QString FolderKeyValueStore::folder() const
{
    return folderLocked();
}

// Takes mutex_ itself and returns a copy, so callers use it before locking and do their disk work
// without the lock.
QString FolderKeyValueStore::folderLocked() const
{
    std::lock_guard lock(mutex_);
    return folder_;
}

bool FolderKeyValueStore::isAvailable() const
{
    return folderIsReadable(folderLocked());
}

bool FolderKeyValueStore::isValidKey(const QString& key)
{
    // A leading dot would make a hidden file, which the listing leaves out. "flags.A1" passes,
    // "flags." does not.
    if (key.isEmpty() || key.size() > longestKey || key.startsWith(u'.') || key.endsWith(u'.'))
        return false;
    for (const QChar c : key) {
        // Without path separators a key can only name a file directly in the folder.
        if (!c.isPrint() || c == u'/' || c == u'\\' || c == u'(' || c == u')' || c == u'[' || c == u']' || c == u'~')
            return false;
    }
    // The conflict copies of the common sync tools keep the name and add to it.
    return !key.contains(QLatin1String(".sync-conflict-")) && !key.contains(QLatin1String("conflicted copy"));
}

bool FolderKeyValueStore::isStorable(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QByteArray:
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        return std::isfinite(value.toDouble());
    case QMetaType::QDateTime:
        return isKeepableDate(value.toDateTime());
    // Checked element by element, because encode returns a non-null list even when an element
    // inside has no stored form.
    case QMetaType::QVariantList:
        for (const QVariant& element : value.toList())
            if (!isStorable(element))
                return false;
        return true;
    case QMetaType::QVariantMap:
        for (const QVariant& element : value.toMap())
            if (!isStorable(element))
                return false;
        return true;
    default:
        // Asks encode itself, so a kind added there becomes storable without a second list to
        // maintain.
        return !encode(value).isNull();
    }
}

QByteArray FolderKeyValueStore::encodeTyped(const QVariant& value)
{
    // A value without a stored form would come out as an empty object, so setValue asks isStorable
    // before calling this.
    return QJsonDocument(encode(value).toObject()).toJson(QJsonDocument::Compact);
}

std::optional<QVariant> FolderKeyValueStore::decodeTyped(const QByteArray& json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return std::nullopt;
    return decode(document.object());
}

QString FolderKeyValueStore::requireFolder() const
{
    const QString folder = folderLocked();
    if (!folderIsReadable(folder)) {
        // Remembered for rescan, which may see the folder only before and after the gap and would
        // otherwise not tell anyone to try again.
        sawUnavailable_ = true;
        throw KeyValueStoreError(KeyValueStoreErrorCode::unavailable,
                                 folder.isEmpty() ? QStringLiteral("No shared folder is chosen")
                                                  : QStringLiteral("The shared folder %1 is unavailable").arg(folder));
    }
    return folder;
}

std::optional<QVariant> FolderKeyValueStore::value(const QString& key) const
{
    const QString folder = requireFolder();
    if (!isValidKey(key))
        throw KeyValueStoreError(KeyValueStoreErrorCode::badKey, QStringLiteral("Not a key of the store: %1").arg(key));
    const std::optional<ValueFile> file = fileOf(folder, key);
    if (!file)
        return std::nullopt;
    QFile input(file->path);
    // A file over 16 MiB or one that does not open looks to the caller like a missing key; only
    // the log tells them apart.
    if (input.size() > largestValueFile || !input.open(QIODevice::ReadOnly)) {
        qCWarning(Log::sync) << "Unreadable shared value" << file->path;
        return std::nullopt;
    }
    const QByteArray bytes = input.readAll();
    if (file->holdsBytes)
        return QVariant(bytes);
    std::optional<QVariant> decoded = decodeTyped(bytes);
    if (!decoded)
        qCWarning(Log::sync) << "Ignored a shared value that does not read:" << file->path;
    return decoded;
}

QVariantMap FolderKeyValueStore::snapshot() const
{
    const QString folder = requireFolder();
    QVariantMap values;
    const Listing listing = list(folder);
    for (auto entry = listing.begin(); entry != listing.end(); ++entry) {
        // Always holds a key, since list keeps only names that keyOfFile accepts.
        const QString key = *keyOfFile(entry.key());
        // A key with both files is listed twice, but value has already picked the newer one the
        // first time.
        if (values.contains(key))
            continue;
        // An unreadable value is left out. If the folder vanishes halfway, value throws and the
        // caller gets no partial map.
        if (std::optional<QVariant> found = value(key))
            values.insert(key, std::move(*found));
    }
    return values;
}

void FolderKeyValueStore::setValue(const QString& key, const QVariant& value)
{
    const QString folder = requireFolder();
    if (!isValidKey(key))
        throw KeyValueStoreError(KeyValueStoreErrorCode::badKey, QStringLiteral("Not a key of the store: %1").arg(key));
    if (!isStorable(value))
        throw KeyValueStoreError(KeyValueStoreErrorCode::unstorableValue,
                                 QStringLiteral("A value of type %1 is not kept").arg(QLatin1String(value.typeName())));
    const bool bytes = value.typeId() == QMetaType::QByteArray;
    const QString base = folder + u'/' + key;
    try {
        // The new file is in place before the one of the other kind goes, so a failed write leaves
        // the old value standing.
        VeskKitCore::AtomicFile::write(base + (bytes ? bytesSuffix : typedSuffix),
                                       bytes ? value.toByteArray() : encodeTyped(value));
    } catch (const VeskKitCore::StorageError& error) {
        throw KeyValueStoreError(KeyValueStoreErrorCode::writeFailed, error.message());
    }
    // The value of the other kind would otherwise be found by whoever reads the newer file.
    QFile::remove(base + (bytes ? typedSuffix : bytesSuffix));
    rememberOwn(key);
}

void FolderKeyValueStore::remove(const QString& key)
{
    const QString folder = requireFolder();
    if (!isValidKey(key))
        throw KeyValueStoreError(KeyValueStoreErrorCode::badKey, QStringLiteral("Not a key of the store: %1").arg(key));
    for (const QString& suffix : {bytesSuffix, typedSuffix}) {
        QFile file(folder + u'/' + key + suffix);
        // A file that is not there is no error, so removing an absent key succeeds. A failure on
        // the first suffix leaves the second untouched.
        if (file.exists() && !file.remove())
            throw KeyValueStoreError(KeyValueStoreErrorCode::removeFailed, file.errorString());
    }
    rememberOwn(key);
}

// On the store's own thread the rescan is done before this returns; from another thread it is
// queued and its signal comes later.
void FolderKeyValueStore::synchronize()
{
    // Called from any thread; the watcher and its rescan belong to the store's own thread.
    QMetaObject::invokeMethod(this, [this] { rescan(); }, Qt::AutoConnection);
}

FolderKeyValueStore::Listing FolderKeyValueStore::list(const QString& folder) const
{
    Listing listing;
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.bin"), QStringLiteral("*.json")}, QDir::Files);
    for (const QString& name : names) {
        // Drops conflict copies and foreign names. The filter above ignores case and the suffix
        // test does not, so "A.BIN" ends here too.
        if (!keyOfFile(name))
            continue;
        struct stat status {};
        // A file may vanish between the listing and this call; it then counts as absent.
        if (::stat(QFile::encodeName(folder + u'/' + name).constData(), &status) != 0)
            continue;
        // An atomic replacement always brings a new inode, so a rewrite within one clock tick shows too.
        listing.insert(name, FileStamp{qint64(status.st_size), qint64(status.st_ino),
                                       qint64(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec});
    }
    return listing;
}

std::optional<QString> FolderKeyValueStore::keyOfFile(const QString& name)
{
    for (const QString& suffix : {bytesSuffix, typedSuffix}) {
        if (name.endsWith(suffix)) {
            const QString key = name.chopped(suffix.size());
            // "flags.A1.bin" gives "flags.A1", while "flags.A1 (1).bin" gives nothing because of
            // the parentheses.
            return isValidKey(key) ? std::optional(key) : std::nullopt;
        }
    }
    return std::nullopt;
}

void FolderKeyValueStore::rememberOwn(const QString& key)
{
    const QString folder = folderLocked();
    const Listing now = list(folder);
    std::lock_guard lock(mutex_);
    // Another folder was set while this one was being listed, so these stamps would not belong to
    // it.
    if (folder != folder_)
        return;
    // Only this key's two files are updated. Taking over the whole listing would swallow changes
    // others made meanwhile, and rescan would never report them.
    for (const QString& suffix : {bytesSuffix, typedSuffix}) {
        if (now.contains(key + suffix))
            lastSeen_.insert(key + suffix, now.value(key + suffix));
        else
            lastSeen_.remove(key + suffix);
    }
}

void FolderKeyValueStore::watch()
{
    const QString folder = folderLocked();
    if (folder.isEmpty())
        return;
    QStringList paths;
    if (QFileInfo(folder).isDir())
        paths << folder;
    // The parent tells when a vanished folder comes back.
    const QString parent = QFileInfo(folder).absolutePath();
    // The root folder is its own parent and is already in the list.
    if (parent != folder && QFileInfo(parent).isDir())
        paths << parent;
    for (const QString& path : paths)
        if (!watcher_.directories().contains(path))
            watcher_.addPath(path);
}

void FolderKeyValueStore::rescan()
{
    TOLVA_ASSERT_MAIN_THREAD();
    const QString folder = folderLocked();
    if (folder.isEmpty())
        return;
    // Repeated at each rescan because the watcher lets go of a directory once it is deleted; a
    // folder that came back has to be added again.
    watch();
    const bool available = folderIsReadable(folder);
    const Listing now = available ? list(folder) : Listing();
    QStringList changed;
    {
        std::lock_guard lock(mutex_);
        if (folder != folder_)
            return;
        if (available) {
            // A missing stamp means a new file, a different one a rewrite; the second loop finds
            // the files that are gone. While the folder is unavailable the old stamps are kept, so
            // its files do not count as removed.
            for (auto entry = now.begin(); entry != now.end(); ++entry)
                if (!lastSeen_.contains(entry.key()) || lastSeen_.value(entry.key()) != entry.value())
                    changed << *keyOfFile(entry.key());
            for (auto entry = lastSeen_.begin(); entry != lastSeen_.end(); ++entry)
                if (!now.contains(entry.key()))
                    changed << *keyOfFile(entry.key());
            lastSeen_ = now;
        }
    }
    // The flag is cleared only while the folder is available. If the folder goes and returns
    // between two rescans, wasAvailable_ is true both times, and only this flag shows that a
    // caller was turned away.
    const bool cameBack = available && sawUnavailable_.exchange(false);
    if (available != wasAvailable_ || cameBack) {
        wasAvailable_ = available;
        qCInfo(Log::sync) << "Shared settings folder" << folder << (available ? "is back" : "is unavailable");
        // The keys in changed are not sent, though lastSeen_ has already taken them in, so a
        // listener must treat an empty list as a reason to read everything again.
        emit changedExternally(ChangeReason::serverChange, {});
        return;
    }
    if (!changed.isEmpty()) {
        changed.sort();
        // A value that went from typed to raw appears twice, once for the new file and once for
        // the vanished one.
        changed.removeDuplicates();
        emit changedExternally(ChangeReason::serverChange, changed);
    }
}

} // namespace Tolva::Sync
