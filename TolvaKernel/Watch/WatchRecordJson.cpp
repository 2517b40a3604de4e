/*
 * Writes songs, playlists and user metadata as JSON objects for the watch and reads them back.
 * Writing streams straight into a WatchJsonWriter through the small put helpers, which decide
 * whether an absent value is left out; reading goes through a SyncJsonReader over a parsed object.
 * The two directions share only the key names, so a renamed or added field has to change in both
 * the write and the decode function. A key decoded as required must be written every time.
 */
#include "TolvaKernel/Watch/WatchRecordJson.h"

#include "TolvaKernel/Sync/SyncJson.h"

#include "VeskKitCore/ReferenceDate.h"

#include <cmath>

namespace Tolva::WatchRecordJson {

namespace {

// JSON has no NaN or infinity, so a required number falls back to 0 and its key is still written.
double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

// An invalid date becomes 0, which reads back as the reference date itself, 2001-01-01 UTC; a
// valid 2001-01-02 00:00 UTC gives 86400.
double dateNumber(const QDateTime& date)
{
    return date.isValid() ? finiteOrZero(VeskKitCore::referenceSeconds(date)) : 0.0;
}

// The static type of the value picks the writer overload. A plain int would be ambiguous between
// qint64, double and bool, and a string literal would be written as a bool, so pass exactly
// QString, qint64, double or bool.
template <class Value>
void put(WatchJsonWriter& out, const char* key, const Value& value)
{
    out.key(key);
    out.value(value);
}

// Only an absent text is left out; a text that is present but empty is still written, so the two
// stay distinct.
void putText(WatchJsonWriter& out, const char* key, const std::optional<QString>& value)
{
    if (value)
        put(out, key, *value);
}

void putInteger(WatchJsonWriter& out, const char* key, const std::optional<qint64>& value)
{
    if (value)
        put(out, key, *value);
}

// Unlike finiteOrZero, this drops the key for NaN or infinity, so the reader sees no value rather
// than a real 0, which for a gain would mean no change in level.
void putNumber(WatchJsonWriter& out, const char* key, const std::optional<double>& value)
{
    if (value && std::isfinite(*value))
        put(out, key, *value);
}

// An invalid date is treated like an absent one and never reaches the 0 fallback of dateNumber.
void putDate(WatchJsonWriter& out, const char* key, const std::optional<QDateTime>& value)
{
    if (value && value->isValid())
        put(out, key, dateNumber(*value));
}

} // namespace

// Keys in ascending order, as every object of a message is written.
void write(WatchJsonWriter& out, const SongRecord& song)
{
    out.beginObject();
    putText(out, "album_artist_name", song.albumArtistName);
    putText(out, "album_title", song.albumTitle);
    put(out, "album_track_count", song.albumTrackCount);
    put(out, "album_track_number", song.albumTrackNumber);
    putText(out, "artist_name", song.artistName);
    put(out, "asset_url", song.assetURL);
    putInteger(out, "bitrate", song.bitrate);
    putText(out, "composer", song.composer);
    // Both library dates are required by decodeSong, so they are written even when invalid, as 0;
    // the release date below may be missing.
    put(out, "date_added", dateNumber(song.dateAdded));
    put(out, "date_imported", dateNumber(song.dateImported));
    putDate(out, "date_released", song.dateReleased);
    put(out, "disc_count", song.discCount);
    put(out, "disc_number", song.discNumber);
    // The order is by byte value, and the writer does not sort: file_size comes before filename
    // because '_' (0x5F) is below 'n' (0x6E). Place a new key by the same rule.
    putInteger(out, "file_size", song.fileSize);
    putText(out, "filename", song.filename);
    putText(out, "format", song.format);
    putText(out, "genre", song.genre);
    put(out, "id", song.id);
    put(out, "is_part_of_compilation", song.isPartOfCompilation);
    put(out, "is_system_library_item", song.isSystemLibraryItem);
    putNumber(out, "normalization_gain_db", song.normalizationGainDb);
    // Required on reading, so a duration that is not finite is sent as 0 rather than left out.
    put(out, "playback_duration", finiteOrZero(song.playbackDuration));
    putNumber(out, "sample_rate", song.sampleRate);
    putText(out, "title", song.title);
    putInteger(out, "year_released", song.yearReleased);
    out.endObject();
}

// A playlist has no optional fields: every key is written each time, and decodePlaylist asks for
// each of them.
void write(WatchJsonWriter& out, const PlaylistRecord& playlist)
{
    out.beginObject();
    put(out, "id", playlist.id);
    put(out, "last_modified", dateNumber(playlist.lastModified));
    put(out, "name", playlist.name);
    put(out, "order_index", playlist.orderIndex);
    put(out, "plays_shuffled", playlist.playsShuffled);
    put(out, "sort_direction", playlist.sortDirection);
    put(out, "sort_field", playlist.sortField);
    put(out, "type", playlist.type);
    put(out, "view_mode", playlist.viewMode);
    out.endObject();
}

void write(WatchJsonWriter& out, const UserMetadataRecord& metadata)
{
    out.beginObject();
    // The only key that can be missing here; a song without a last play date comes back without
    // one.
    putDate(out, "date_last_played", metadata.dateLastPlayed);
    put(out, "is_favorite", metadata.isFavorite);
    put(out, "is_hidden", metadata.isHidden);
    put(out, "last_modified", dateNumber(metadata.lastModified));
    put(out, "play_count", metadata.playCount);
    put(out, "skip_count", metadata.skipCount);
    put(out, "skip_when_shuffling", metadata.skipWhenShuffling);
    put(out, "song_id", metadata.songID);
    out.endObject();
}

// Looks fields up by key, so their order here need not follow the written order. The optional
// readers pair with putText, putInteger, putNumber and putDate, the plain ones with put; a
// mismatch would make a song with an absent value fail to decode.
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

// The type stays text, and the sort and view settings stay plain numbers; none is checked against
// a list of known values here.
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

// One missing required key, such as song_id or play_count, fails the whole record, so no partly
// filled metadata is returned.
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
