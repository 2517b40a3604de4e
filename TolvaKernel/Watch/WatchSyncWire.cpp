/*
 * Turns the two watch messages into compressed JSON and back. An encoder writes its keys by hand
 * into a WatchJsonWriter and passes the finished bytes to compressed(). A decoder goes the other
 * way: inflatedObject() inflates and parses the bytes, then a SyncJsonReader picks the fields out
 * of the object. The readers report bad fields as SyncDecodingError, which decodingWith() turns
 * into the WireError that callers expect.
 */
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

// An empty list still writes its key with an empty array, so the top-level keys of a message do
// not depend on its contents.
void writeTexts(WatchJsonWriter& out, const char* key, const std::vector<QString>& texts)
{
    out.key(key);
    out.beginArray();
    for (const QString& text : texts)
        out.value(text);
    out.endArray();
}

template <class Records>
void writeRecords(WatchJsonWriter& out, const char* key, const Records& records)
{
    out.key(key);
    out.beginArray();
    for (const auto& record : records)
        WatchRecordJson::write(out, record);
    out.endArray();
}

QByteArray compressed(const QByteArray& json)
{
    auto bytes = CompressionStreams::encode(json, CompressedData::Library::zlib);
    if (!bytes)
        throw WireError(WireErrorCode::compressionFailed, QStringLiteral("the message did not compress"));
    return *bytes;
}

QJsonObject inflatedObject(QByteArrayView bytes)
{
    QByteArray json;
    // Empty input skips the inflater and reaches the parser as empty text. It fails there, which
    // makes it a decodingFailed and not a decompressionFailed.
    if (!bytes.isEmpty()) {
        auto inflated = CompressionStreams::decode(bytes, CompressedData::Library::zlib, inflatedLimit);
        if (!inflated)
            throw WireError(WireErrorCode::decompressionFailed,
                            QStringLiteral("not a raw DEFLATE stream, cut short, or too large"));
        json = std::move(*inflated);
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // A top-level array parses without error, so the object test is needed as well:
    // document.object() would turn such an array into an empty object without complaint.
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

// Runs the body and rethrows a SyncDecodingError as a WireError with the same message; other
// exceptions pass through unchanged. Callers must name Decoded themselves, because it cannot be
// deduced from a lambda through std::function.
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

// Keys in ascending order, as every object of a message is written.
QByteArray encode(const WatchSyncStatus& status)
{
    WatchJsonWriter out;
    out.beginObject();
    out.key("revision");
    out.value(status.revision);
    writeTexts(out, "songIDs", status.songIDs);
    out.key("version");
    out.value(status.version);
    out.endObject();
    return compressed(out.bytes());
}

QByteArray encode(const WatchSyncDelta& delta)
{
    WatchJsonWriter out;
    // Capacity only, at 600 bytes a song plus 1024 for the rest: 1000 songs reserve 601,024 bytes.
    // A longer message still fits, at the price of the buffer growing.
    out.bytes().reserve(qsizetype(delta.upsertSongs.size()) * 600 + 1024);
    out.beginObject();
    // The order of the calls is the order on the wire, and nothing here sorts it. A new field must
    // be written at its ascending place, for example one named "songs" between "revision" and
    // "upsertSongs", or the sorted form that the message promises is lost.
    out.key("playlists");
    out.beginArray();
    for (const WatchPlaylistPayload& payload : delta.playlists) {
        out.beginObject();
        out.key("playlist");
        WatchRecordJson::write(out, payload.playlist);
        writeTexts(out, "songIDs", payload.songIDs);
        out.endObject();
    }
    out.endArray();
    writeTexts(out, "removeSongIDs", delta.removeSongIDs);
    out.key("revision");
    out.value(delta.revision);
    writeRecords(out, "upsertSongs", delta.upsertSongs);
    writeRecords(out, "userMetadata", delta.userMetadata);
    out.key("version");
    out.value(delta.version);
    out.endObject();
    return compressed(out.bytes());
}

WatchSyncStatus decodeStatus(QByteArrayView bytes)
{
    // This stands outside decodingWith() because it reports its own failures as WireError, with
    // the code telling a bad stream from bad JSON.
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
    // The delta is built in a local and handed out only after the last list is read, so an
    // exception from one song, playlist or metadata record discards everything read before it.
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
            // An absent key gives an undefined value, and both that and an explicit null count as
            // missing, while a present value of another type is a wrong type. Without these tests
            // toObject() would give an empty object, and the error would no longer be about
            // "playlist" itself.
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
