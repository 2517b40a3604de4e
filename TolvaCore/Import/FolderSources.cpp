/*
 * Keeps the user's folder sources as one JSON array under a single setting and turns each source's
 * bookmark back into a path. Each change reads the whole list, alters it and writes it back under
 * one lock, so changes from several threads do not lose one another. Resolving a source can write
 * as well: a stale bookmark is renewed through the store's update. Removing a source also ends its
 * subscription, which happens later on the library's database queue and outside the lock.
 */
#include "TolvaCore/Import/FolderSources.h"

#include "TolvaCore/Foundation/Notices.h"
#include "TolvaCore/Import/FolderBookmark.h"
#include "TolvaCore/Import/FolderSubscriptionSessions.h"
#include "TolvaCore/Import/ImportPaths.h"
#include "TolvaCore/Import/SyncRecords.h"
#include "TolvaCore/Library/Context/QueueOwnerRelease.h"
#include "TolvaCore/Library/Library.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Logging/LogCategories.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <mutex>
#include <stdexcept>

namespace Tolva {

namespace {

// 1 January 2001 UTC, the epoch of "lastAbsorbedAt".
const QDateTime& referenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}

// Recursive because the store's functions nest: addFolder holds the lock while it calls sourceFor
// and add, and add calls all and save, which lock again. A plain mutex would block its own thread
// there.
std::recursive_mutex& storeMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

VeskKitCore::Defaults::Key storedKey()
{
    return VeskKitCore::Defaults::Key(QString::fromLatin1(FolderSourceStore::settingKey));
}

// Any thread: the relationship goes on the library's database queue; the caller does not wait.
void endSubscription(const std::shared_ptr<Library>& library, const QString& sourceKey,
                     std::weak_ptr<FolderSubscriptionSessions> subscriptions)
{
    if (!library)
        return;
    library->enqueueWrite(
        "endSubscription",
        [sourceKey, subscriptions = std::move(subscriptions)](LibraryDatabase& database) {
            // Looked up within the write itself, so the id deleted is the current one. A source
            // that was never subscribed ends here, and nobody is told.
            const auto relationship = SyncRecords::relationship(database, QStringLiteral("subscribe"), QStringLiteral("folder"), sourceKey);
            if (!relationship)
                return;
            SyncRecords::deleteRelationship(database, relationship->id);
            VeskKitCore::onMainQueue([subscriptions] {
                if (const auto living = subscriptions.lock())
                    living->tellSubscriptionEnded();
            });
        },
        [sourceKey](const std::optional<LibraryError>& failure) {
            if (!failure)
                return;
            // The subscription stays, but without its source it never runs again.
            qCWarning(Log::import).noquote() << "The subscription of the removed folder source" << sourceKey << "stays:" << failure->what();
            Notices::post({Notice::Kind::writeFailed,
                           VeskKitCore::localizedString(QStringLiteral("Import.Subscription.EndFailed"), QStringLiteral("Import")),
                           failure->message()});
        });
}

} // namespace

// Every call draws a new id, so two sources made from the same folder would be strangers to each
// other; addFolder is what keeps a folder from being stored twice.
std::optional<FolderSource> FolderSource::make(const QString& folder)
{
    const std::optional<FolderBookmark> bookmark = FolderBookmark::make(folder);
    if (!bookmark)
        return std::nullopt;
    return FolderSource{QUuid::createUuid(), QFileInfo(bookmark->path).fileName(), bookmark->encode(), std::nullopt};
}

// None when the bookmark cannot be read or no folder stands at its path. A stale one still gives
// its path, since a folder is there.
std::optional<QString> FolderSource::resolvedPath() const
{
    const std::optional<FolderBookmark> decoded = FolderBookmark::decode(bookmark);
    if (!decoded)
        return std::nullopt;
    const std::optional<FolderBookmark::Resolution> resolution = decoded->resolve();
    if (!resolution)
        return std::nullopt;
    if (resolution->stale) {
        if (const std::optional<FolderBookmark> renewed = FolderBookmark::make(resolution->path)) {
            // The renewal goes to the store alone. This object keeps its old bookmark, and a
            // source that is not stored is left unrenewed.
            FolderSource copy = *this;
            copy.bookmark = renewed->encode();
            FolderSourceStore::update(copy);
        }
    }
    return resolution->path;
}

QJsonObject FolderSource::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), sourceKey()},
                       {QStringLiteral("displayName"), displayName},
                       {QStringLiteral("bookmark"), QString::fromLatin1(bookmark.toBase64())}};
    // Written as seconds with a fraction: one day and 1.5 seconds after the reference date is
    // 86401500 ms, stored as 86401.5.
    if (lastAbsorbedAt)
        object.insert(QStringLiteral("lastAbsorbedAt"), static_cast<double>(referenceDate().msecsTo(*lastAbsorbedAt)) / 1000.0);
    return object;
}

// Refuses the whole entry when any part is malformed, rather than filling in a default that a
// later save would make permanent.
std::optional<FolderSource> FolderSource::fromJson(const QJsonObject& object)
{
    const QUuid id = QUuid::fromString(object.value(QStringLiteral("id")).toString());
    const QJsonValue name = object.value(QStringLiteral("displayName"));
    const QJsonValue bookmark = object.value(QStringLiteral("bookmark"));
    if (id.isNull() || !name.isString() || !bookmark.isString())
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(bookmark.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    FolderSource source{id, name.toString(), *decoded, std::nullopt};
    const QJsonValue absorbed = object.value(QStringLiteral("lastAbsorbedAt"));
    // The bound keeps the conversion to an integer in range: below 1e12 seconds the milliseconds
    // stay under 1e15, far inside a qint64. A missing key is a source never absorbed; a value of
    // another type, null included, makes the entry unreadable.
    if (absorbed.isDouble() && std::isfinite(absorbed.toDouble()) && std::abs(absorbed.toDouble()) < 1e12)
        source.lastAbsorbedAt = referenceDate().addMSecs(static_cast<qint64>(absorbed.toDouble() * 1000.0));
    else if (!absorbed.isUndefined())
        return std::nullopt;
    return source;
}

namespace FolderSourceStore {

// One bad entry makes the whole list unreadable. Leaving it out instead would let the next save
// drop it for good, whereas save sets unreadable bytes aside first.
std::optional<std::vector<FolderSource>> decode(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    std::vector<FolderSource> sources;
    for (const QJsonValue& value : document.array()) {
        if (!value.isObject())
            return std::nullopt;
        std::optional<FolderSource> source = FolderSource::fromJson(value.toObject());
        if (!source)
            return std::nullopt;
        sources.push_back(std::move(*source));
    }
    return sources;
}

QByteArray encode(const std::vector<FolderSource>& sources)
{
    QJsonArray array;
    for (const FolderSource& source : sources)
        array.append(source.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<std::vector<FolderSource>> stored()
{
    const std::lock_guard lock(storeMutex());
    const std::optional<QByteArray> bytes = VeskKitCore::Defaults::dataFor(storedKey());
    // A setting never written is an empty list, while none means that something is stored and
    // cannot be read. Callers of all() see both as empty.
    if (!bytes)
        return std::vector<FolderSource>{};
    return decode(*bytes);
}

std::vector<FolderSource> all()
{
    return stored().value_or(std::vector<FolderSource>{});
}

void save(const std::vector<FolderSource>& sources)
{
    {
        const std::lock_guard lock(storeMutex());
        const std::optional<QByteArray> bytes = VeskKitCore::Defaults::dataFor(storedKey());
        // Since all() answers an unreadable list with an empty one, add would otherwise replace
        // the old bytes with a list of one source. They are kept under a key of their own, with
        // the time to the millisecond so that a later copy gets another name.
        if (bytes && !decode(*bytes)) {
            const QString aside = QString::fromLatin1(settingKey) + QStringLiteral(".unreadable-")
                + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
            VeskKitCore::Defaults::setData(*bytes, VeskKitCore::Defaults::Key(aside));
        }
        VeskKitCore::Defaults::setData(encode(sources), storedKey());
    }
}

void add(const FolderSource& source)
{
    const std::lock_guard lock(storeMutex());
    std::vector<FolderSource> sources = all();
    sources.push_back(source);
    save(sources);
}

// Replaces the whole stored record that has the same id. An unknown id changes nothing, so a late
// update cannot restore a removed source.
void update(const FolderSource& source)
{
    const std::lock_guard lock(storeMutex());
    std::vector<FolderSource> sources = all();
    for (FolderSource& stored : sources) {
        if (stored.id == source.id) {
            stored = source;
            save(sources);
            return;
        }
    }
}

void remove(const QUuid& id, const std::shared_ptr<Library>& library, std::weak_ptr<FolderSubscriptionSessions> subscriptions)
{
    QString key;
    {
        const std::lock_guard lock(storeMutex());
        std::vector<FolderSource> sources = all();
        std::erase_if(sources, [&](const FolderSource& source) { return source.id == id; });
        save(sources);
        // Only the id is filled in, as the key is built from it; this works even when no stored
        // source had that id.
        key = FolderSource{id, {}, {}, {}}.sourceKey();
    }
    // Called once the lock is released, so the store is not held while the write is queued.
    endSubscription(library, key, std::move(subscriptions));
}

std::optional<FolderSource> sourceFor(const QString& folder)
{
    const QString wanted = ImportPaths::resolved(folder);
    for (const FolderSource& source : all()) {
        const std::optional<FolderBookmark> bookmark = FolderBookmark::decode(source.bookmark);
        // The bookmark is resolved directly, not through resolvedPath, so a search never renews
        // anything. A source whose folder is missing does not match, but one whose folder was
        // replaced at the same path does.
        if (bookmark && bookmark->resolve() && ImportPaths::resolved(bookmark->path) == wanted)
            return source;
    }
    return std::nullopt;
}

std::optional<FolderSource> addFolder(const QString& folder)
{
    // Held across the search and the addition, so two threads adding the same folder cannot both
    // find it absent. None means either that it is already a source or that it cannot be examined.
    const std::lock_guard lock(storeMutex());
    if (sourceFor(folder))
        return std::nullopt;
    std::optional<FolderSource> source = FolderSource::make(folder);
    if (source)
        add(*source);
    return source;
}

} // namespace FolderSourceStore
} // namespace Tolva
