#include "TolvaCore/References/SongRefKey.h"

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
// Absent and empty texts hash apart.
std::size_t hashField(const std::optional<QString>& text, std::size_t seed)
{
    return text ? qHash(*text, seed) : seed ^ 0x9e3779b97f4a7c15ULL;
}
} // namespace

std::size_t SongRefKeyHash::operator()(const SongRefKey& key) const noexcept
{
    std::size_t seed = hashField(key.songTitle, 0);
    seed = hashField(key.albumArtistName, seed * 31);
    seed = hashField(key.albumTitle, seed * 31);
    return key.trackNumber ? qHash(*key.trackNumber, seed * 31) : seed * 31 + 1;
}

} // namespace Tolva
