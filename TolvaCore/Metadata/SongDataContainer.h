#pragma once

#include "TolvaCore/Metadata/TagValues.h"

#include "TolvaModel/Lyrics/TimedLyrics.h"

#include "VeskKitCore/Error.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace Tolva {

class Song;

// The import record of one audio file: what reading it yields before it becomes a library song. A
// value: the extractor, the cache and the importer each hold their own copy.
struct SongDataContainer {
    explicit SongDataContainer(QUrl url) : assetURL(std::move(url)) {}
    // The fields of a library song (a song's unknown number, 0, becomes the record's marker).
    explicit SongDataContainer(const Song& song);

    QUrl assetURL;
    std::optional<QString> title;
    std::optional<QString> artistName;
    std::optional<QString> albumArtistName;
    std::optional<QString> composer;
    std::optional<QString> albumTitle;
    qint64 albumTrackNumber = TagValues::noNumber;
    qint64 albumTrackCount = TagValues::noNumber;
    qint64 discNumber = TagValues::noNumber;
    qint64 discCount = TagValues::noNumber;
    std::optional<QDateTime> dateReleased;
    std::optional<qint64> yearReleased;
    bool partOfCompilation = false;
    std::optional<QString> genre;
    std::optional<QString> plainLyrics;
    std::optional<TimedLyrics> timedLyrics;
    double playbackDuration = 0;
    std::optional<QString> format;
    std::optional<qint64> fileSize;
    std::optional<qint64> bitrate;
    std::optional<float> sampleRate;
    std::optional<float> normalizationGainDb;
    std::optional<QDateTime> dateAdded;

    // The keyed form (every field but the timed lyrics).
    QJsonObject encoded() const;
    // Throws SongDataDecodingError when a required key is missing or a value has the wrong type.
    static SongDataContainer decoded(const QJsonObject& object);

    bool operator==(const SongDataContainer& other) const;
};

enum class SongDataDecodingErrorCode { missingKey, wrongType };
using SongDataDecodingError = VeskKitCore::ErrorOf<SongDataDecodingErrorCode>;

// Seconds since 2001-01-01 00:00:00 UTC, the date form of the keyed form and the cache file.
double referenceSeconds(const QDateTime& date);
QDateTime dateFromReferenceSeconds(double seconds);

} // namespace Tolva
