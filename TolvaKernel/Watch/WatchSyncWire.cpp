#include "TolvaKernel/Watch/WatchSyncWire.h"

#include "TolvaKernel/Sync/CompressionStreams.h"
#include "TolvaKernel/Sync/SyncJson.h"
#include "TolvaKernel/Watch/WatchRecordJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <functional>

namespace Tolva::WatchSyncWire {

namespace {

QJsonArray textArray(const std::vector<QString>& texts)
{
    QJsonArray array;
    for (const QString& text : texts)
        array.append(text);
    return array;
}

template <class Records>
QJsonArray recordArray(const Records& records)
{
    QJsonArray array;
    for (const auto& record : records)
        array.append(WatchRecordJson::encode(record));
    return array;
}

QByteArray compressed(const QJsonObject& object)
{
    // QJsonObject keeps its keys sorted, so compact output is already in the one canonical order.
    const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
    auto bytes = CompressionStreams::encode(json, CompressedData::Library::zlib);
    if (!bytes)
        throw WireError(WireErrorCode::compressionFailed, QStringLiteral("the message did not compress"));
    return *bytes;
}

QJsonObject inflatedObject(QByteArrayView bytes)
{
    QByteArray json;
    if (!bytes.isEmpty()) {
        auto inflated = CompressionStreams::decode(bytes, CompressedData::Library::zlib, inflatedLimit);
        if (!inflated)
            throw WireError(WireErrorCode::decompressionFailed,
                            QStringLiteral("not a raw DEFLATE stream, cut short, or too large"));
        json = std::move(*inflated);
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw WireError(WireErrorCode::decodingFailed, QStringLiteral("the message is not a JSON object"));
    return document.object();
}

std::vector<QString> texts(const SyncJsonReader& read, const char* key)
{
    std::vector<QString> result;
    const QJsonArray array = read.array(key);
    result.reserve(std::size_t(array.size()));
    for (const QJsonValue& value : array)
        result.push_back(SyncJsonValue::of(value).toString(key));
    return result;
}

template <class Decoded>
Decoded decodingWith(const std::function<Decoded()>& body)
{
    try {
        return body();
    } catch (const SyncDecodingError& error) {
        throw WireError(WireErrorCode::decodingFailed, error.message());
    }
}

} // namespace

QByteArray encode(const WatchSyncStatus& status)
{
    return compressed(QJsonObject{
        {QStringLiteral("version"), status.version},
        {QStringLiteral("revision"), status.revision},
        {QStringLiteral("songIDs"), textArray(status.songIDs)},
    });
}

QByteArray encode(const WatchSyncDelta& delta)
{
    QJsonArray playlists;
    for (const WatchPlaylistPayload& payload : delta.playlists) {
        playlists.append(QJsonObject{
            {QStringLiteral("playlist"), WatchRecordJson::encode(payload.playlist)},
            {QStringLiteral("songIDs"), textArray(payload.songIDs)},
        });
    }
    return compressed(QJsonObject{
        {QStringLiteral("version"), delta.version},
        {QStringLiteral("revision"), delta.revision},
        {QStringLiteral("upsertSongs"), recordArray(delta.upsertSongs)},
        {QStringLiteral("removeSongIDs"), textArray(delta.removeSongIDs)},
        {QStringLiteral("playlists"), playlists},
        {QStringLiteral("userMetadata"), recordArray(delta.userMetadata)},
    });
}

WatchSyncStatus decodeStatus(QByteArrayView bytes)
{
    const QJsonObject object = inflatedObject(bytes);
    return decodingWith<WatchSyncStatus>([&] {
        const SyncJsonReader read(object);
        WatchSyncStatus status;
        status.version = read.integer("version");
        status.revision = read.string("revision");
        status.songIDs = texts(read, "songIDs");
        return status;
    });
}

WatchSyncDelta decodeDelta(QByteArrayView bytes)
{
    const QJsonObject object = inflatedObject(bytes);
    return decodingWith<WatchSyncDelta>([&] {
        const SyncJsonReader read(object);
        WatchSyncDelta delta;
        delta.version = read.integer("version");
        delta.revision = read.string("revision");
        for (const QJsonObject& song : read.objects("upsertSongs"))
            delta.upsertSongs.push_back(WatchRecordJson::decodeSong(song));
        delta.removeSongIDs = texts(read, "removeSongIDs");
        for (const QJsonObject& payload : read.objects("playlists")) {
            const QJsonValue playlist = payload.value(QLatin1String("playlist"));
            if (playlist.isUndefined() || playlist.isNull())
                throw SyncJsonValue::missing("playlist");
            if (!playlist.isObject())
                throw SyncJsonValue::wrongType("playlist");
            delta.playlists.push_back({WatchRecordJson::decodePlaylist(playlist.toObject()),
                                       texts(SyncJsonReader(payload), "songIDs")});
        }
        for (const QJsonObject& metadata : read.objects("userMetadata"))
            delta.userMetadata.push_back(WatchRecordJson::decodeUserMetadata(metadata));
        return delta;
    });
}

} // namespace Tolva::WatchSyncWire
