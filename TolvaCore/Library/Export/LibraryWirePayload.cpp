#include "TolvaCore/Library/Export/LibraryWirePayload.h"

#include "TolvaKernel/Sync/SyncJson.h"

#include <QJsonDocument>

namespace Tolva {

namespace {

SongWireEntry songEntry(const QJsonObject& object)
{
    const SyncJsonReader read(object);
    return SongWireEntry{
        .filename = read.optionalString("filename"),
        .assetURLString = read.string("assetURLString"),
        .title = read.optionalString("title"),
        .artistName = read.optionalString("artistName"),
        .albumArtistName = read.optionalString("albumArtistName"),
        .albumTitle = read.optionalString("albumTitle"),
        .composer = read.optionalString("composer"),
        .genre = read.optionalString("genre"),
        .albumTrackNumber = read.integer("albumTrackNumber"),
        .albumTrackCount = read.integer("albumTrackCount"),
        .discNumber = read.integer("discNumber"),
        .discCount = read.integer("discCount"),
        .dateReleased = read.optionalDate("dateReleased"),
        .yearReleased = read.optionalInteger("yearReleased"),
        .partOfCompilation = read.boolean("partOfCompilation"),
        .playbackDuration = read.number("playbackDuration"),
        .isSystemLibraryItem = read.boolean("isSystemLibraryItem"),
        .isHidden = read.boolean("isHidden"),
        .format = read.optionalString("format"),
        .fileSize = read.optionalInteger("fileSize"),
        .bitrate = read.optionalInteger("bitrate"),
        .sampleRate = read.optionalNumber("sampleRate"),
        .normalizationGainDb = read.optionalNumber("normalizationGainDb"),
        .isFavorite = read.optionalBoolean("isFavorite"),
        .skipWhenShuffling = read.optionalBoolean("skipWhenShuffling"),
        .playCount = read.optionalInteger("playCount"),
        .skipCount = read.optionalInteger("skipCount"),
        .dateLastPlayed = read.optionalDate("dateLastPlayed"),
        .dateAdded = read.optionalDate("dateAdded"),
    };
}

std::vector<SongWireEntry> songEntries(const std::vector<QJsonObject>& objects)
{
    std::vector<SongWireEntry> entries;
    entries.reserve(objects.size());
    for (const QJsonObject& object : objects)
        entries.push_back(songEntry(object));
    return entries;
}

template <class Entry, class Decode>
std::vector<std::vector<Entry>> sections(const SyncJsonReader& read, const char* key, Decode decode)
{
    std::vector<std::vector<Entry>> result;
    for (const auto& section : read.sectionsOfObjects(key)) {
        std::vector<Entry>& entries = result.emplace_back();
        entries.reserve(section.size());
        for (const QJsonObject& object : section)
            entries.push_back(decode(object));
    }
    return result;
}

} // namespace

LibraryWirePayload LibraryWirePayload::decode(const QByteArray& bytes)
{
    if (bytes.size() > sizeLimit)
        throw SyncDecodingError(SyncDecodingErrorCode::wrongType, QStringLiteral("The library text is too large"));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw SyncDecodingError(SyncDecodingErrorCode::wrongType,
                                QStringLiteral("The library text is not a JSON object: %1").arg(parseError.errorString()));
    const QJsonObject object = document.object();
    const SyncJsonReader read(object);
    LibraryWirePayload payload;
    payload.version = read.integer("version");
    payload.generatedAt = read.date("generatedAt");
    payload.sortedArtists = sections<ArtistWireEntry>(read, "sortedArtists", [](const QJsonObject& entry) {
        return ArtistWireEntry{SyncJsonReader(entry).optionalString("name")};
    });
    payload.sortedAlbums = sections<AlbumWireEntry>(read, "sortedAlbums", [](const QJsonObject& entry) {
        const SyncJsonReader album(entry);
        return AlbumWireEntry{album.optionalString("title"), album.optionalString("artistName"),
                              album.boolean("isCompilation"), album.optionalInteger("releaseYear")};
    });
    payload.sortedSongs = sections<SongWireEntry>(read, "sortedSongs", songEntry);
    for (const QJsonObject& playlist : read.objects("playlists")) {
        const SyncJsonReader entry(playlist);
        payload.playlists.push_back({entry.string("name"), songEntries(entry.objects("songs"))});
    }
    payload.albumSortingInArtist = read.optionalInteger("albumSortingInArtist");
    return payload;
}

} // namespace Tolva
