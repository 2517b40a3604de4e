/*
 * Converts a song record to a JSON object and back, and compares two records field by field.
 * encoded and decoded have to agree on each key and on which keys are required, so a change to one
 * needs the matching change in the other. Small helpers bridge the types JSON lacks: floats travel
 * as doubles and dates as seconds from the reference date, with an empty optional staying empty.
 * Timed lyrics are not written, so a record that has them does not equal its decoded copy.
 */
#include "TolvaCore/Metadata/SongDataContainer.h"

#include "TolvaCore/Metadata/JsonFields.h"
#include "VeskKitCore/ReferenceDate.h"

#include <QJsonValue>
#include <QTimeZone>

#include <cmath>

namespace Tolva {

namespace {

// Every float fits a double exactly, so a value widened here and narrowed again on decoding is the
// same float, even one such as -7.3 that neither type holds exactly.
std::optional<double> widened(const std::optional<float>& value)
{
    return value ? std::optional<double>(*value) : std::nullopt;
}

std::optional<float> narrowed(const std::optional<double>& value)
{
    return value ? std::optional<float>(static_cast<float>(*value)) : std::nullopt;
}

// Midnight UTC on 2001-01-02, for instance, becomes 86400; earlier dates than the reference give
// negative numbers.
std::optional<double> seconds(const std::optional<QDateTime>& date)
{
    return date ? std::optional<double>(referenceSeconds(*date)) : std::nullopt;
}

// Only a missing number gives no date. A number that cannot be read as one still yields the
// reference date, through dateFromReferenceSeconds.
std::optional<QDateTime> date(const std::optional<double>& seconds)
{
    return seconds ? std::optional<QDateTime>(dateFromReferenceSeconds(*seconds)) : std::nullopt;
}

// Keeps the key in the object with an explicit null.
QJsonValue nullable(const std::optional<double>& value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

} // namespace

// The namespace has to be spelled out: the bare name would find this very function and recurse
// without end.
double referenceSeconds(const QDateTime& date)
{
    return VeskKitCore::referenceSeconds(date);
}

QDateTime dateFromReferenceSeconds(double seconds)
{
    // A number no date can be read as gives the reference date itself rather than an invalid one.
    return VeskKitCore::dateFromReferenceSeconds(seconds).value_or(*VeskKitCore::dateFromReferenceSeconds(0));
}

QJsonObject SongDataContainer::encoded() const
{
    using namespace JsonFields;
    QJsonObject object;
    // The fully encoded form is percent-encoded, so a space is stored as %20 and the QUrl built in
    // decoded parses it back to the same address.
    object.insert(QStringLiteral("assetURL"), assetURL.toString(QUrl::FullyEncoded));
    insertIfPresent(object, QStringLiteral("title"), title);
    insertIfPresent(object, QStringLiteral("artistName"), artistName);
    insertIfPresent(object, QStringLiteral("albumArtistName"), albumArtistName);
    insertIfPresent(object, QStringLiteral("composer"), composer);
    insertIfPresent(object, QStringLiteral("genre"), genre);
    insertIfPresent(object, QStringLiteral("albumTitle"), albumTitle);
    insertIfPresent(object, QStringLiteral("yearReleased"), yearReleased);
    insertIfPresent(object, QStringLiteral("dateReleased"), seconds(dateReleased));
    // The numbers are written even when they hold the noNumber marker, since decoded rejects an
    // object that lacks these keys.
    object.insert(QStringLiteral("albumTrackNumber"), albumTrackNumber);
    object.insert(QStringLiteral("albumTrackCount"), albumTrackCount);
    object.insert(QStringLiteral("discNumber"), discNumber);
    object.insert(QStringLiteral("discCount"), discCount);
    object.insert(QStringLiteral("partOfCompilation"), partOfCompilation);
    object.insert(QStringLiteral("playbackDuration"), playbackDuration);
    insertIfPresent(object, QStringLiteral("format"), format);
    insertIfPresent(object, QStringLiteral("fileSize"), fileSize);
    // Not passed to nullable, which would turn the integer into a double on the way.
    object.insert(QStringLiteral("bitrate"), bitrate ? QJsonValue(*bitrate) : QJsonValue(QJsonValue::Null));
    object.insert(QStringLiteral("sampleRate"), nullable(widened(sampleRate)));
    insertIfPresent(object, QStringLiteral("plainLyrics"), plainLyrics);
    insertIfPresent(object, QStringLiteral("normalizationGainDb"), widened(normalizationGainDb));
    insertIfPresent(object, QStringLiteral("dateAdded"), seconds(dateAdded));
    return object;
}

SongDataContainer SongDataContainer::decoded(const QJsonObject& object)
{
    using namespace JsonFields;
    // The first bad field ends the decoding, so a caller gets a whole record or an exception,
    // never a half-filled one.
    try {
        const QUrl url(requiredString(object, QStringLiteral("assetURL")));
        SongDataContainer record(url);
        record.title = optionalString(object, QStringLiteral("title"));
        record.artistName = optionalString(object, QStringLiteral("artistName"));
        record.albumArtistName = optionalString(object, QStringLiteral("albumArtistName"));
        record.composer = optionalString(object, QStringLiteral("composer"));
        record.genre = optionalString(object, QStringLiteral("genre"));
        record.albumTitle = optionalString(object, QStringLiteral("albumTitle"));
        record.yearReleased = optionalInteger(object, QStringLiteral("yearReleased"));
        record.dateReleased = date(optionalNumber(object, QStringLiteral("dateReleased")));
        record.albumTrackNumber = requiredInteger(object, QStringLiteral("albumTrackNumber"));
        record.albumTrackCount = requiredInteger(object, QStringLiteral("albumTrackCount"));
        record.discNumber = requiredInteger(object, QStringLiteral("discNumber"));
        record.discCount = requiredInteger(object, QStringLiteral("discCount"));
        record.partOfCompilation = requiredBool(object, QStringLiteral("partOfCompilation"));
        record.playbackDuration = requiredNumber(object, QStringLiteral("playbackDuration"));
        record.format = optionalString(object, QStringLiteral("format"));
        record.fileSize = optionalInteger(object, QStringLiteral("fileSize"));
        record.bitrate = optionalInteger(object, QStringLiteral("bitrate"));
        record.sampleRate = narrowed(optionalNumber(object, QStringLiteral("sampleRate")));
        record.plainLyrics = optionalString(object, QStringLiteral("plainLyrics"));
        record.normalizationGainDb = narrowed(optionalNumber(object, QStringLiteral("normalizationGainDb")));
        record.dateAdded = date(optionalNumber(object, QStringLiteral("dateAdded")));
        return record;
    } catch (const JsonFieldError& error) {
        // Any field error other than a missing key is reported as a wrong type. The message names
        // the key, for example: song data: bad or missing "discCount".
        const auto code = error.code == JsonFieldErrorCode::missingKey ? SongDataDecodingErrorCode::missingKey
                                                                        : SongDataDecodingErrorCode::wrongType;
        throw SongDataDecodingError(code, QStringLiteral("song data: bad or missing \"%1\"").arg(error.key));
    }
}

// Each field is listed by hand, timed lyrics included; a new field left out here would let records
// that differ only in it pass as equal. An absent text and an empty text are different values, and
// durations, rates and gains are compared exactly, with no tolerance.
bool SongDataContainer::operator==(const SongDataContainer& other) const
{
    return assetURL == other.assetURL && title == other.title && artistName == other.artistName
           && albumArtistName == other.albumArtistName && composer == other.composer && albumTitle == other.albumTitle
           && albumTrackNumber == other.albumTrackNumber && albumTrackCount == other.albumTrackCount
           && discNumber == other.discNumber && discCount == other.discCount && dateReleased == other.dateReleased
           && yearReleased == other.yearReleased && partOfCompilation == other.partOfCompilation
           && genre == other.genre && plainLyrics == other.plainLyrics && timedLyrics == other.timedLyrics
           && playbackDuration == other.playbackDuration && format == other.format && fileSize == other.fileSize
           && bitrate == other.bitrate && sampleRate == other.sampleRate
           && normalizationGainDb == other.normalizationGainDb && dateAdded == other.dateAdded;
}

} // namespace Tolva
