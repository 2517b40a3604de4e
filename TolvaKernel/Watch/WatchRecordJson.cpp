#include "TolvaKernel/Watch/WatchRecordJson.h"

#include "TolvaKernel/Sync/SyncJson.h"

#include "VeskKitCore/ReferenceDate.h"

#include <cmath>

namespace Tolva::WatchRecordJson {

namespace {

double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

double dateNumber(const QDateTime& date)
{
    return date.isValid() ? finiteOrZero(VeskKitCore::referenceSeconds(date)) : 0.0;
}

void putText(QJsonObject& object, const char* key, const std::optional<QString>& value)
{
    if (value)
        object.insert(QLatin1String(key), *value);
}

void putInteger(QJsonObject& object, const char* key, const std::optional<qint64>& value)
{
    if (value)
        object.insert(QLatin1String(key), *value);
}

void putNumber(QJsonObject& object, const char* key, const std::optional<double>& value)
{
    if (value && std::isfinite(*value))
        object.insert(QLatin1String(key), *value);
}

void putDate(QJsonObject& object, const char* key, const std::optional<QDateTime>& value)
{
    if (value && value->isValid())
        object.insert(QLatin1String(key), dateNumber(*value));
}

} // namespace

QJsonObject encode(const SongRecord& song)
{
    QJsonObject object{
        {QStringLiteral("id"), song.id},
        {QStringLiteral("asset_url"), song.assetURL},
        {QStringLiteral("album_track_number"), song.albumTrackNumber},
        {QStringLiteral("album_track_count"), song.albumTrackCount},
        {QStringLiteral("disc_number"), song.discNumber},
        {QStringLiteral("disc_count"), song.discCount},
        {QStringLiteral("playback_duration"), finiteOrZero(song.playbackDuration)},
        {QStringLiteral("date_added"), dateNumber(song.dateAdded)},
        {QStringLiteral("date_imported"), dateNumber(song.dateImported)},
        {QStringLiteral("is_part_of_compilation"), song.isPartOfCompilation},
        {QStringLiteral("is_system_library_item"), song.isSystemLibraryItem},
    };
    putText(object, "filename", song.filename);
    putText(object, "title", song.title);
    putText(object, "artist_name", song.artistName);
    putText(object, "album_artist_name", song.albumArtistName);
    putText(object, "album_title", song.albumTitle);
    putText(object, "composer", song.composer);
    putText(object, "genre", song.genre);
    putDate(object, "date_released", song.dateReleased);
    putInteger(object, "year_released", song.yearReleased);
    putText(object, "format", song.format);
    putInteger(object, "file_size", song.fileSize);
    putInteger(object, "bitrate", song.bitrate);
    putNumber(object, "sample_rate", song.sampleRate);
    putNumber(object, "normalization_gain_db", song.normalizationGainDb);
    return object;
}

QJsonObject encode(const PlaylistRecord& playlist)
{
    return QJsonObject{
        {QStringLiteral("id"), playlist.id},
        {QStringLiteral("name"), playlist.name},
        {QStringLiteral("type"), playlist.type},
        {QStringLiteral("sort_field"), playlist.sortField},
        {QStringLiteral("sort_direction"), playlist.sortDirection},
        {QStringLiteral("last_modified"), dateNumber(playlist.lastModified)},
        {QStringLiteral("order_index"), playlist.orderIndex},
        {QStringLiteral("plays_shuffled"), playlist.playsShuffled},
        {QStringLiteral("view_mode"), playlist.viewMode},
    };
}

QJsonObject encode(const UserMetadataRecord& metadata)
{
    QJsonObject object{
        {QStringLiteral("song_id"), metadata.songID},
        {QStringLiteral("is_favorite"), metadata.isFavorite},
        {QStringLiteral("is_hidden"), metadata.isHidden},
        {QStringLiteral("skip_when_shuffling"), metadata.skipWhenShuffling},
        {QStringLiteral("play_count"), metadata.playCount},
        {QStringLiteral("skip_count"), metadata.skipCount},
        {QStringLiteral("last_modified"), dateNumber(metadata.lastModified)},
    };
    putDate(object, "date_last_played", metadata.dateLastPlayed);
    return object;
}

SongRecord decodeSong(const QJsonObject& object)
{
    const SyncJsonReader read(object);
    SongRecord song;
    song.id = read.string("id");
    song.assetURL = read.string("asset_url");
    song.filename = read.optionalString("filename");
    song.title = read.optionalString("title");
    song.artistName = read.optionalString("artist_name");
    song.albumArtistName = read.optionalString("album_artist_name");
    song.albumTitle = read.optionalString("album_title");
    song.composer = read.optionalString("composer");
    song.genre = read.optionalString("genre");
    song.albumTrackNumber = read.integer("album_track_number");
    song.albumTrackCount = read.integer("album_track_count");
    song.discNumber = read.integer("disc_number");
    song.discCount = read.integer("disc_count");
    song.playbackDuration = read.number("playback_duration");
    song.dateAdded = read.date("date_added");
    song.dateImported = read.date("date_imported");
    song.dateReleased = read.optionalDate("date_released");
    song.yearReleased = read.optionalInteger("year_released");
    song.isPartOfCompilation = read.boolean("is_part_of_compilation");
    song.isSystemLibraryItem = read.boolean("is_system_library_item");
    song.format = read.optionalString("format");
    song.fileSize = read.optionalInteger("file_size");
    song.bitrate = read.optionalInteger("bitrate");
    song.sampleRate = read.optionalNumber("sample_rate");
    song.normalizationGainDb = read.optionalNumber("normalization_gain_db");
    return song;
}

PlaylistRecord decodePlaylist(const QJsonObject& object)
{
    const SyncJsonReader read(object);
    PlaylistRecord playlist;
    playlist.id = read.string("id");
    playlist.name = read.string("name");
    playlist.type = read.string("type");
    playlist.sortField = read.integer("sort_field");
    playlist.sortDirection = read.integer("sort_direction");
    playlist.lastModified = read.date("last_modified");
    playlist.orderIndex = read.integer("order_index");
    playlist.playsShuffled = read.boolean("plays_shuffled");
    playlist.viewMode = read.integer("view_mode");
    return playlist;
}

UserMetadataRecord decodeUserMetadata(const QJsonObject& object)
{
    const SyncJsonReader read(object);
    UserMetadataRecord metadata;
    metadata.songID = read.string("song_id");
    metadata.isFavorite = read.boolean("is_favorite");
    metadata.isHidden = read.boolean("is_hidden");
    metadata.skipWhenShuffling = read.boolean("skip_when_shuffling");
    metadata.playCount = read.integer("play_count");
    metadata.skipCount = read.integer("skip_count");
    metadata.dateLastPlayed = read.optionalDate("date_last_played");
    metadata.lastModified = read.date("last_modified");
    return metadata;
}

} // namespace Tolva::WatchRecordJson
