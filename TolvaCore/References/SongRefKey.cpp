/*
 * Gives a key its two derived forms, a text for log lines and a hash for hashed containers. Both
 * take the fields in the same order: title, album artist, album title, track number. Equality and
 * hashing rest on the separate fields, so the text need not be unique.
 */
#include "TolvaCore/References/SongRefKey.h"

#include <functional>
#include <string_view>

namespace Tolva {

const QString& SongRefKey::separator()
{
    static const QString text = QStringLiteral(" \u2014\u2014\u2014 ");
    return text;
}

const QString& SongRefKey::componentEmpty()
{
    static const QString text = QStringLiteral(";;;;/// this component is empty ///;;;;");
    return text;
}

QString SongRefKey::text() const
{
    QString result = songTitle.value_or(componentEmpty());
    result += separator() + albumArtistName.value_or(componentEmpty());
    result += separator() + albumTitle.value_or(componentEmpty());
    if (trackNumber)
        result += separator() + QString::number(*trackNumber);
    return result;
}

namespace {
constexpr std::size_t absentMarker = 0x9e3779b97f4a7c15ULL;

// Absent and empty texts hash apart. The standard library's byte hash is much cheaper than a keyed one,
// and the keys come from the user's own tags.
std::size_t hashField(const std::optional<QString>& text)
{
    if (!text)
        return absentMarker;
    return std::hash<std::u16string_view>{}(
        std::u16string_view(reinterpret_cast<const char16_t*>(text->utf16()), static_cast<std::size_t>(text->size())));
}

std::size_t combine(std::size_t seed, std::size_t value)
{
    // The seed's shifts make order count: the same texts swapped between title and album title
    // normally hash differently.
    return seed ^ (value + absentMarker + (seed << 6) + (seed >> 2));
}
} // namespace

std::size_t SongRefKeyHash::operator()(const SongRefKey& key) const
{
    std::size_t seed = hashField(key.songTitle);
    seed = combine(seed, hashField(key.albumArtistName));
    seed = combine(seed, hashField(key.albumTitle));
    // A track number of 0 is hashed as a number, apart from an absent one, just as equality tells
    // them apart.
    return combine(seed, key.trackNumber ? std::hash<qint64>{}(*key.trackNumber) : absentMarker);
}

} // namespace Tolva
