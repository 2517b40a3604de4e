/*
 * Keeps settings in a map behind a mutex and saves the whole map as one JSON file. A change marks
 * the map dirty and queues a save; the save encodes the map under the mutex but writes the file
 * outside it, so readers do not wait for the disk. Queued saves and flush() both write on the
 * store's serial queue, which keeps an older state from landing over a newer one. The two shared
 * stores are opened on first use under a lock of their own.
 */
#include "VeskKitCore/Defaults/DefaultsStore.h"

#include "VeskKitCore/Storage/AtomicFile.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QUrl>

namespace VeskKitCore {

namespace {

// These tags are part of the file format: if one changes, values already saved under it read back
// as plain dictionaries.
const QString dateTag = QStringLiteral("$date");
const QString dataTag = QStringLiteral("$data");
const QString urlTag = QStringLiteral("$url");
const QString colorTag = QStringLiteral("$color");

QJsonValue toJson(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        // Saved in UTC with milliseconds: 12:00 at +02:00 is written as 10:00Z. The instant
        // survives, the original offset does not.
        return QJsonObject{{dateTag, value.toDateTime().toUTC().toString(Qt::ISODateWithMs)}};
    case QMetaType::QByteArray:
        return QJsonObject{{dataTag, QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::QUrl:
        return QJsonObject{{urlTag, value.toUrl().toString(QUrl::FullyEncoded)}};
    case QMetaType::QColor:
        // The alpha comes first and is kept, with 8 bits a channel: red with alpha 128 is written
        // as "#80ff0000".
        return QJsonObject{{colorTag, value.value<QColor>().name(QColor::HexArgb)}};
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QJsonArray array;
        for (const QVariant& item : value.toList())
            array.append(toJson(item));
        return array;
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            object.insert(it.key(), toJson(it.value()));
        return object;
    }
    default:
        return QJsonValue::fromVariant(value);
    }
}

// The value a tag's text stands for; none when the text holds no value of the tag's kind.
std::optional<QVariant> taggedValue(const QString& tag, const QString& text)
{
    QVariant value;
    if (tag == dateTag)
        value = QDateTime::fromString(text, Qt::ISODateWithMs);
    else if (tag == dataTag)
        value = QByteArray::fromBase64(text.toLatin1());
    else if (tag == urlTag)
        value = QUrl(text);
    else if (tag == colorTag)
        value = QColor(text);
    else
        return std::nullopt;
    const bool valid = value.typeId() == QMetaType::QDateTime ? value.toDateTime().isValid()
        : value.typeId() == QMetaType::QUrl                   ? value.toUrl().isValid()
        : value.typeId() == QMetaType::QColor                 ? value.value<QColor>().isValid()
                                                              : true;
    if (!valid)
        return std::nullopt;
    return value;
}

// A one-key object "$date", "$data", "$url" or "$color" whose text holds a value that writes back as
// itself; anything else is a plain dictionary, so that what is read is always written back unchanged.
std::optional<QVariant> taggedValue(const QJsonObject& object)
{
    // A tag counts only when it stands alone with a text value; an object with "$date" and a
    // second key stays a dictionary.
    if (object.size() != 1 || !object.begin().value().isString())
        return std::nullopt;
    const std::optional<QVariant> value = taggedValue(object.begin().key(), object.begin().value().toString());
    if (!value)
        return std::nullopt;
    // The value is encoded and parsed once more and must equal the first parse. If it does not,
    // the object stays a dictionary and keeps its own text.
    const QJsonObject written = toJson(*value).toObject();
    if (written.size() != 1 || taggedValue(written.begin().key(), written.begin().value().toString()) != value)
        return std::nullopt;
    return value;
}

QVariant fromJson(const QJsonValue& value)
{
    if (value.isArray()) {
        QVariantList list;
        for (const QJsonValue& item : value.toArray())
            list.append(fromJson(item));
        return list;
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        // Tags are tried before the plain map, at every depth, since lists and maps come back
        // through this function for their items.
        if (std::optional<QVariant> tagged = taggedValue(object))
            return *std::move(tagged);
        QVariantMap map;
        for (auto it = object.begin(); it != object.end(); ++it)
            map.insert(it.key(), fromJson(it.value()));
        return map;
    }
    return value.toVariant();
}

QString configFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

// The mutex guards the two pointers, not the use of the stores: a reference from sharedStore is
// used after the lock is released, and dangles once resetSharedStores destroys that store.
struct SharedStores {
    std::mutex mutex;
    std::unique_ptr<DefaultsStore> standard;
    std::unique_ptr<DefaultsStore> group;
};

SharedStores& shared()
{
    static SharedStores stores;
    return stores;
}

// `slot` picks which of the two pointers to fill. The store is built, and its file loaded, under
// the lock, so a second thread asking meanwhile gets the same, fully loaded store.
DefaultsStore& sharedStore(std::unique_ptr<DefaultsStore> SharedStores::*slot, const char* fileName)
{
    SharedStores& stores = shared();
    std::lock_guard lock(stores.mutex);
    auto& store = stores.*slot;
    if (!store)
        store = std::make_unique<DefaultsStore>(QDir(configFolder()).filePath(QString::fromLatin1(fileName)));
    return *store;
}

} // namespace

DefaultsStore::DefaultsStore(QString filePath)
    : filePath_(std::move(filePath))
    , saveQueue_(std::make_unique<SerialQueue>(QStringLiteral("tolva.settings.saves")))
{
    // Loads without the mutex, as no other thread can know the store yet. saveQueue_ is the last
    // member declared and so the first destroyed, while the map and mutex its jobs use still
    // exist.
    load();
}

DefaultsStore::~DefaultsStore()
{
    // Queued saves hold a bare `this`, so none may remain to run once the members are gone.
    saveQueue_->drain();
    // A StorageError must not leave the destructor, as that would end the process.
    try {
        flush();
    } catch (const StorageError& error) {
        qCWarning(Log::kit).noquote() << QStringLiteral("Defaults: could not save settings: %1").arg(error.message());
    }
}

DefaultsStore& DefaultsStore::standard()
{
    return sharedStore(&SharedStores::standard, "settings.json");
}

DefaultsStore& DefaultsStore::appGroup()
{
    return sharedStore(&SharedStores::group, "group-settings.json");
}

void DefaultsStore::resetSharedStores()
{
    SharedStores& stores = shared();
    std::lock_guard lock(stores.mutex);
    // Destroying a store flushes it to the path it was opened with, even if the configuration
    // folder has moved since.
    stores.standard.reset();
    stores.group.reset();
}

void DefaultsStore::flushSharedStores()
{
    SharedStores& stores = shared();
    std::lock_guard lock(stores.mutex);
    for (auto* store : {stores.standard.get(), stores.group.get()}) {
        if (!store)
            continue;
        // Caught for each store separately, so a failure in the first does not keep the second
        // from being saved.
        try {
            store->flush();
        } catch (const StorageError& error) {
            qCWarning(Log::kit).noquote() << QStringLiteral("Defaults: could not save settings: %1").arg(error.message());
        }
    }
}

QByteArray DefaultsStore::encode(const QVariantMap& values)
{
    return QJsonDocument(toJson(values).toObject()).toJson(QJsonDocument::Indented);
}

std::optional<QVariantMap> DefaultsStore::decode(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Valid JSON whose top level is not an object, such as an array, is refused too; load() then
    // treats the file as unreadable.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return fromJson(document.object()).toMap();
}

void DefaultsStore::load()
{
    std::optional<QByteArray> bytes;
    try {
        bytes = AtomicFile::read(filePath_);
    } catch (const StorageError& error) {
        qCWarning(Log::kit).noquote() << QStringLiteral("Defaults: %1").arg(error.message());
        return;
    }
    // No file contents: the store starts empty and may write, so the first save creates the file.
    if (!bytes)
        return;
    if (std::optional<QVariantMap> values = decode(*bytes)) {
        values_ = std::move(*values);
        return;
    }
    try {
        movedAside_ = AtomicFile::moveAside(filePath_);
        qCWarning(Log::kit).noquote() << QStringLiteral("Defaults: settings file %1 could not be read; moved to %2").arg(filePath_, *movedAside_);
    } catch (const StorageError& error) {
        // The unreadable file stays the only copy: keep working in memory and never write over it.
        qCWarning(Log::kit).noquote() << QStringLiteral("Defaults: settings file %1 could not be read and stays as it is: %2").arg(filePath_, error.message());
        writable_ = false;
    }
}

std::optional<QVariant> DefaultsStore::object(const QString& key) const
{
    std::lock_guard lock(mutex_);
    auto found = values_.constFind(key);
    if (found == values_.constEnd())
        return std::nullopt;
    // The value is copied out while the lock is held, so the caller's copy is untouched by later
    // writes.
    return found.value();
}

void DefaultsStore::setObject(const QString& key, const QVariant& value)
{
    {
        // The lock must end before scheduleSave(), which takes the same non-recursive mutex and
        // would otherwise deadlock.
        std::lock_guard lock(mutex_);
        values_.insert(key, value);
        dirty_ = true;
    }
    scheduleSave();
}

void DefaultsStore::removeObject(const QString& key)
{
    {
        std::lock_guard lock(mutex_);
        values_.remove(key);
        dirty_ = true;
    }
    scheduleSave();
}

QVariantMap DefaultsStore::snapshot() const
{
    std::lock_guard lock(mutex_);
    return values_;
}

void DefaultsStore::scheduleSave()
{
    {
        std::lock_guard lock(mutex_);
        // Changes made while a save is waiting share it: ten quick writes can end in one file
        // write that holds them all.
        if (saveScheduled_)
            return;
        saveScheduled_ = true;
    }
    saveQueue_->async([this] {
        // Nobody waits for this job, so a failure can only be logged here; flush() lets it reach
        // its caller instead.
        try {
            writeSnapshot();
        } catch (const StorageError& error) {
            qCWarning(Log::kit).noquote() << QStringLiteral("Defaults: could not save settings: %1").arg(error.message());
        }
    });
}

void DefaultsStore::flush()
{
    // If a flush overtakes a scheduled save, that save later finds nothing dirty and leaves the
    // file alone.
    saveQueue_->sync([this] { writeSnapshot(); });
}

void DefaultsStore::writeSnapshot()
{
    QByteArray bytes;
    {
        std::lock_guard lock(mutex_);
        // Cleared in the same locked step that encodes the map, so a change arriving during the
        // file write queues a save of its own.
        saveScheduled_ = false;
        if (!dirty_ || !writable_)
            return;
        // Encoded here rather than from a shared copy: the map's copy-on-write count is read without
        // ordering by a writer that changes it meanwhile.
        bytes = encode(values_);
        // Cleared before the write, not after it: a change made during the write sets it again,
        // and clearing it afterwards would lose that change.
        dirty_ = false;
    }
    try {
        AtomicFile::write(filePath_, bytes);
    } catch (...) {
        std::lock_guard lock(mutex_);
        dirty_ = true; // written again at the next change or flush
        throw;
    }
}

} // namespace VeskKitCore
