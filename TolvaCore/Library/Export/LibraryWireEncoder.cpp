/*
 * Writes JSON straight into the caller's buffer, front to back, with nothing revised afterwards.
 * Entries go through the nested Object, which opens the brace when made, places the commas and
 * must be closed explicitly; the encoder's own methods write bare values and lists. The list
 * methods nest: a playlist writes a song section, which writes its songs one by one. A required
 * date that is invalid throws and leaves unfinished text in the buffer, which the caller has to
 * discard.
 */
#include "TolvaCore/Library/Export/LibraryWireEncoder.h"

#include "TolvaCore/Foundation/Archives/ArchivableSong.h"
#include "TolvaCore/Library/Export/LibraryExportError.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"

#include <array>
#include <charconv>
#include <cmath>

namespace Tolva {

namespace {

// 2001-01-01 00:00:00 UTC in milliseconds since 1970.
constexpr qint64 referenceDateMSecs = 978'307'200'000;

// The 64 characters are ample, so the result's error code is not consulted: the longest qint64
// takes 20 with its sign, and the longest shortest-form double takes 24.
template <typename Number>
std::string shortestText(Number value)
{
    std::array<char, 64> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    return std::string(text.data(), result.ptr);
}

} // namespace

// The members of one entry object, separated by commas, in the order they are written.
class LibraryWireEncoder::Object {
public:
    // The brace goes into the shared buffer at once, so an entry has to be finished before the
    // next one in the list starts. No destructor writes the closing brace; close() does.
    explicit Object(LibraryWireEncoder& encoder) : encoder_(encoder) { encoder_.buffer_.append('{'); }
    void close() { encoder_.buffer_.append('}'); }

    void text(const char* key, const QString& value)
    {
        member(key);
        encoder_.appendString(value);
    }
    // An absent value leaves no trace, not even a comma, because member() is reached only through
    // the plain overload. An empty string counts as present and is written as "".
    void text(const char* key, const std::optional<QString>& value)
    {
        if (value)
            text(key, *value);
    }
    void integer(const char* key, qint64 value)
    {
        member(key);
        encoder_.appendInteger(value);
    }
    template <typename Integer>
    void integer(const char* key, const std::optional<Integer>& value)
    {
        if (value)
            integer(key, static_cast<qint64>(*value));
    }
    void flag(const char* key, bool value)
    {
        member(key);
        encoder_.appendLiteral(value ? "true" : "false");
    }
    // One song's broken value must not sink the whole library: a required number that JSON cannot
    // carry is written as 0, an optional one is left out.
    template <typename Number>
    void number(const char* key, Number value)
    {
        member(key);
        encoder_.appendLiteral(numberText(std::isfinite(value) ? value : Number(0)));
    }
    template <typename Number>
    void number(const char* key, const std::optional<Number>& value)
    {
        if (value && std::isfinite(*value))
            number(key, *value);
    }
    // The key also names the field in the error for an invalid date; by then the key itself is
    // already in the buffer.
    void date(const char* key, const QDateTime& value)
    {
        member(key);
        encoder_.appendDate(value, key);
    }
    // An optional date that is no date is left out, for the same reason.
    void date(const char* key, const std::optional<QDateTime>& value)
    {
        if (value && value->isValid())
            date(key, *value);
    }

private:
    // The comma goes before a member rather than after it, so members left out need no clean-up
    // and the last one needs no special case. Keys are written unescaped, so they must hold no
    // quotes, backslashes or control characters.
    void member(const char* key)
    {
        if (!first_)
            encoder_.buffer_.append(',');
        first_ = false;
        encoder_.buffer_.append('"').append(key).append("\":");
    }

    LibraryWireEncoder& encoder_;
    bool first_ = true;
};

void LibraryWireEncoder::appendInteger(qint64 value)
{
    appendLiteral(shortestText(value));
}

void LibraryWireEncoder::appendDate(const QDateTime& date, const char* field)
{
    if (!date.isValid())
        throw LibraryExportError::invalidDate(QString::fromLatin1(field));
    appendLiteral(numberText(secondsSinceReferenceDate(date)));
}

std::string LibraryWireEncoder::numberText(double value)
{
    return shortestText(value);
}

// Kept apart from the double overload: 0.1f gives "0.1" here, but widened to double it would give
// "0.10000000149011612".
std::string LibraryWireEncoder::numberText(float value)
{
    return shortestText(value);
}

// The subtraction is done in whole milliseconds before the division: 978,307,201,500 gives 1.5.
// Earlier dates come out negative, so 1970-01-01 UTC gives -978307200.
double LibraryWireEncoder::secondsSinceReferenceDate(const QDateTime& date)
{
    return static_cast<double>(date.toMSecsSinceEpoch() - referenceDateMSecs) / 1000.0;
}

// Going byte by byte works for UTF-8 because the bytes of a multi-byte character are all 0x80 or
// above and so match none of the cases.
void LibraryWireEncoder::appendString(const QString& text)
{
    static constexpr char hexDigits[] = "0123456789abcdef";
    buffer_.append('"');
    for (const char byte : text.toUtf8()) {
        switch (byte) {
        case '"': buffer_.append("\\\""); break;
        case '\\': buffer_.append("\\\\"); break;
        case '/': buffer_.append("\\/"); break;
        case '\b': buffer_.append("\\b"); break;
        case '\f': buffer_.append("\\f"); break;
        case '\n': buffer_.append("\\n"); break;
        case '\r': buffer_.append("\\r"); break;
        case '\t': buffer_.append("\\t"); break;
        default:
            if (static_cast<unsigned char>(byte) < 0x20) {
                buffer_.append("\\u00").append(hexDigits[(byte >> 4) & 0xF]).append(hexDigits[byte & 0xF]);
            } else {
                buffer_.append(byte);
            }
        }
    }
    buffer_.append('"');
}

void LibraryWireEncoder::appendArtistSection(const ArtistList& artists)
{
    appendList(artists, [this](const ArtistPtr& artist) {
        Object entry(*this);
        entry.text("name", artist->name());
        entry.close();
    });
}

void LibraryWireEncoder::appendAlbumSection(const AlbumList& albums)
{
    appendList(albums, [this](const AlbumPtr& album) {
        Object entry(*this);
        entry.text("title", album->title());
        entry.text("artistName", album->artistName());
        entry.flag("isCompilation", album->isCompilation());
        entry.integer("releaseYear", album->releaseYear());
        entry.close();
    });
}

void LibraryWireEncoder::appendSongSection(const SongList& songs, bool withUserState)
{
    appendList(songs, [this, withUserState](const SongPtr& song) { appendSong(*song, withUserState); });
}

void LibraryWireEncoder::appendPlaylist(const std::optional<QString>& name, const SongList& songs)
{
    Object entry(*this);
    entry.text("name", name.value_or(QString()));
    // Object has no member for lists, so this key is written by hand. Its fixed comma holds
    // because the name before it is written even when empty.
    appendLiteral(",\"songs\":");
    appendSongSection(songs, false);
    entry.close();
}

void LibraryWireEncoder::appendSong(const Song& song, bool withUserState)
{
    // Only an archived song knows the file name and URL text it was stored with.
    const auto* archived = dynamic_cast<const ArchivableSong*>(&song);
    Object entry(*this);
    // A song of another kind gets no filename key, and its current URL is sent fully
    // percent-encoded.
    entry.text("filename", archived ? archived->filename() : std::nullopt);
    entry.text("assetURLString", archived ? archived->assetURLString() : song.assetUrl().toString(QUrl::FullyEncoded));
    entry.text("title", song.title());
    entry.text("artistName", song.artistName());
    entry.text("albumArtistName", song.albumArtistName());
    entry.text("albumTitle", song.albumTitle());
    entry.text("composer", song.composer());
    entry.text("genre", song.genre());
    entry.integer("albumTrackNumber", song.albumTrackNumber());
    entry.integer("albumTrackCount", song.albumTrackCount());
    entry.integer("discNumber", song.discNumber());
    entry.integer("discCount", song.discCount());
    entry.date("dateReleased", song.dateReleased());
    entry.integer("yearReleased", song.yearReleased());
    entry.flag("partOfCompilation", song.isPartOfCompilation());
    entry.number("playbackDuration", song.playbackDuration());
    entry.flag("isSystemLibraryItem", song.isSystemLibraryItem());
    // Written with or without user state, unlike the flags below.
    entry.flag("isHidden", song.isHidden());
    entry.text("format", song.format());
    entry.integer("fileSize", song.fileSize());
    entry.integer("bitrate", song.bitrate());
    entry.number("sampleRate", song.sampleRate());
    entry.number("normalizationGainDb", song.normalizationGainDb());
    if (withUserState) {
        entry.flag("isFavorite", song.isFavorite());
        entry.flag("skipWhenShuffling", song.skipWhenShuffling());
        entry.integer("playCount", song.playCount());
        entry.integer("skipCount", song.skipCount());
        // A song never played has no date to send: the text leaves the key out.
        entry.date("dateLastPlayed", song.dateLastPlayed());
        entry.date("dateAdded", song.dateAdded());
    }
    entry.close();
}

} // namespace Tolva
