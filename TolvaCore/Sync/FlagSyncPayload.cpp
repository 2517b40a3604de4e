/*
 * Turns one device's flag payload into compact JSON and back. Writing takes the fields as they
 * are, while reading goes through SyncJsonReader, so a broken document ends in an exception and
 * never in a half-filled payload.
 */
#include "TolvaCore/Sync/FlagSyncPayload.h"

#include "TolvaKernel/Sync/SyncJson.h"
#include "VeskKitCore/ReferenceDate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Tolva::Sync {

QByteArray FlagSyncPayload::toJson() const
{
    QJsonArray list;
    for (const Entry& entry : entries)
        list.append(QJsonObject{{QStringLiteral("key"), entry.key},
                                {QStringLiteral("field"), entry.field},
                                {QStringLiteral("value"), entry.value},
                                {QStringLiteral("at"), VeskKitCore::referenceSeconds(entry.at)}});
    const QJsonObject document{
        {QStringLiteral("version"), version}, {QStringLiteral("deviceID"), deviceID}, {QStringLiteral("entries"), list}};
    // QJsonObject keeps its keys sorted and Compact adds no whitespace, so equal payloads give
    // equal bytes, which the comparison before publishing needs.
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

FlagSyncPayload FlagSyncPayload::fromJson(const QByteArray& json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    // Text that does not parse leaves a null document, which is caught here together with arrays.
    if (!document.isObject())
        throw SyncJsonValue::wrongType("payload");
    const QJsonObject object = document.object();
    const SyncJsonReader reader(object);
    FlagSyncPayload payload;
    payload.version = reader.integer("version");
    payload.deviceID = reader.string("deviceID");
    const std::vector<QJsonObject> entries = reader.objects("entries");
    payload.entries.reserve(entries.size());
    for (const QJsonObject& entryObject : entries) {
        const SyncJsonReader entry(entryObject);
        payload.entries.push_back({entry.string("key"), entry.string("field"), entry.boolean("value"), entry.date("at")});
    }
    return payload;
}

size_t qHash(const FlagMergeKey& key, size_t seed) noexcept
{
    // Takes in both members that operator== compares; a member added there belongs here too.
    return qHashMulti(seed, key.key, key.field);
}

} // namespace Tolva::Sync
