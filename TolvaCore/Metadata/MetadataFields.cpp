/*
 * Describes each metadata key in one constant table: its raw name, its file tag and where its
 * display texts come from. The other functions reach a row by using the enum value as the index,
 * and keyFromRawValue() goes the opposite way by searching the names. Field::of() turns a row into
 * a Field with localized texts on first use and keeps it for the life of the process.
 */
#include "TolvaCore/Metadata/MetadataFields.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <mutex>

namespace Tolva::Metadata {

namespace {

// One row of the table. The texts are lookup keys with the string table they belong to, not the
// words shown to the user.
struct KeyInfo {
    const char* raw;
    const char* tag; // nullptr: read-only
    const char* titleKey;
    const char* titleTable;
    const char* placeholderKey; // nullptr: empty; "=" prefix: literal
    const char* placeholderTable;
};

// Rows must stand in the order of the Key enum, since the position is the only link between the
// two. A surplus row fails to compile, but swapped rows do not, and a missing one leaves an empty
// row at the end.
constexpr std::array<KeyInfo, keyCount> keys{{
    {"title", "TITLE", "Title", "Metadata", "Metadata.SongTitle", "Metadata"},
    {"artistName", "ARTIST", "Artist", "Library", "Metadata.ArtistName", "Metadata"},
    {"albumArtistName", "ALBUMARTIST", "Metadata.AlbumArtist", "Metadata", "Metadata.AlbumArtistName", "Metadata"},
    {"albumTitle", "ALBUM", "Album", "Library", "Metadata.AlbumTitle", "Metadata"},
    {"genre", "GENRE", "Genre", "Library", "Genre", "Library"},
    {"composer", "COMPOSER", "Composer", "Library", "Composer", "Library"},
    {"yearReleased", "YEAR", "Metadata.YearReleased", "Metadata", "Year", "Metadata"},
    {"lyrics", "LYRICS", "Lyrics", "PlayerView", "Lyrics", "PlayerView"},
    {"artwork", "ARTWORK", "Artwork", "Metadata", "Artwork", "Metadata"},
    {"trackNumber", "TRACKNUMBER", "Metadata.TrackNumber", "Metadata", "Metadata.TrackNumber", "Metadata"},
    {"discNumber", "DISCNUMBER", "Metadata.DiscNumber", "Metadata", "Metadata.DiscNumber", "Metadata"},
    {"isPartOfCompilation", "COMPILATION", "Metadata.Compilation", "Metadata", nullptr, nullptr},
    {"format", nullptr, "Format", "Metadata", nullptr, nullptr},
    {"fileSize", nullptr, "Metadata.FileSize", "Metadata", nullptr, nullptr},
    {"bitrate", nullptr, "Metadata.Bitrate", "Metadata", nullptr, nullptr},
    {"sampleRate", nullptr, "Metadata.SampleRate", "Metadata", nullptr, nullptr},
    {"duration", nullptr, "Duration", "Metadata", nullptr, nullptr},
    {"normalizationGainDb", "REPLAYGAIN_TRACK_GAIN", "Metadata.Normalization", "Metadata", "=0.0", nullptr},
    {"playCount", nullptr, "Metadata.Plays", "Metadata", nullptr, nullptr},
    {"lastPlayed", nullptr, "Metadata.LastPlayed", "Metadata", nullptr, nullptr},
    {"dateAdded", nullptr, "Metadata.DateAdded", "Metadata", nullptr, nullptr},
}};

const KeyInfo& info(Key key)
{
    // A value cast from outside the enum's range throws std::out_of_range here instead of reading
    // past the table.
    return keys.at(static_cast<std::size_t>(key));
}

Field build(Key key)
{
    const KeyInfo& k = info(key);
    Field field;
    field.key = key;
    field.title = VeskKitCore::localizedString(QLatin1String(k.titleKey), QLatin1String(k.titleTable));
    // The equals sign marks text that is used as it stands and is not looked up: "=0.0" shows
    // "0.0". Without a placeholder key the field keeps its empty default.
    if (k.placeholderKey && k.placeholderKey[0] == '=')
        field.placeholder = QLatin1String(k.placeholderKey + 1);
    else if (k.placeholderKey)
        field.placeholder = VeskKitCore::localizedString(QLatin1String(k.placeholderKey), QLatin1String(k.placeholderTable));
    return field;
}

} // namespace

QString rawValue(Key key)
{
    return QLatin1String(info(key).raw);
}

std::optional<Key> keyFromRawValue(const QString& raw)
{
    for (std::size_t index = 0; index < keys.size(); ++index) {
        if (raw == QLatin1String(keys[index].raw))
            return static_cast<Key>(index);
    }
    return std::nullopt;
}

QString tagKey(Key key)
{
    const char* tag = info(key).tag;
    // The read-only text is an answer to compare against, not a tag name; callers have to test for
    // it before they write.
    return tag ? QString(QLatin1String(tag)) : readOnlyTagKey;
}

Field Field::of(Key key)
{
    // One flag per key, so asking for one field does not look up the texts of the others, and
    // threads asking for the same key wait until it is built. If building throws, the flag stays
    // unset and the next call tries again.
    static std::array<std::once_flag, keyCount> once;
    static std::array<Field, keyCount> fields;
    const auto index = static_cast<std::size_t>(key);
    std::call_once(once.at(index), [&] { fields[index] = build(key); });
    // Returns a copy, so a caller may change its field without touching the kept one. The texts
    // stay as first looked up, even if the language changes later.
    return fields[index];
}

Item artworkItem(std::optional<QByteArray> image)
{
    // The value stays empty because the picture travels in the artwork member, which is where
    // makeMetadataEdit() looks for it.
    return Item{Field::of(Key::artwork), std::nullopt, ArtworkItem{std::move(image)}};
}

} // namespace Tolva::Metadata
