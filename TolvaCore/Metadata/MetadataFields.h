#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

// The shared vocabulary of song metadata: what the editor shows, the writer writes and the lyrics
// fetcher hands over.
namespace Tolva::Metadata {

// In a field whose songs differ; inside a number pair it keeps each song's own number.
inline const QString multipleValuesMarker = QStringLiteral("/*~- EditorTextInputRow: Multiple Values Key -~*/");
// What tagKey() answers for a key that is never written to a file.
inline const QString readOnlyTagKey = QStringLiteral("this is read-only");

enum class Key {
    title,
    artistName,
    albumArtistName,
    albumTitle,
    genre,
    composer,
    yearReleased,
    lyrics,
    artwork,
    trackNumber,
    discNumber,
    isPartOfCompilation,
    format,
    fileSize,
    bitrate,
    sampleRate,
    duration,
    normalizationGainDb,
    playCount,
    lastPlayed,
    dateAdded,
};
inline constexpr std::size_t keyCount = 21;

QString rawValue(Key key);
// Exact and case-sensitive.
std::optional<Key> keyFromRawValue(const QString& raw);
// The tag name the value is written under, or readOnlyTagKey.
QString tagKey(Key key);

struct Field {
    Key key = Key::title;
    QString title;
    QString placeholder;
    std::optional<QString> bottomText;
    bool isRequired = false;

    bool isReadOnly() const { return tagKey(key) == readOnlyTagKey; }

    // The static field of a key, its texts looked up once (thread-safe) and kept.
    static Field of(Key key);
};

// An edited picture: encoded image bytes, or none (or no bytes) to remove the picture.
struct ArtworkItem {
    std::optional<QByteArray> image;
};

// An edited value. A missing value leaves the file's tag as it is; an empty text writes an empty tag.
struct Item {
    Field field;
    std::optional<QString> value;
    // Only an item made by artworkItem() carries a picture edit; an artwork field sent back as text
    // leaves the picture alone.
    std::optional<ArtworkItem> artwork = std::nullopt;
};

// The item that sets the picture to the image, or removes it without one.
Item artworkItem(std::optional<QByteArray> image);

} // namespace Tolva::Metadata
