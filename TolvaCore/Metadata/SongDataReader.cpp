/*
 * Reads an audio file into a song record by layering sources. The file system's facts come first
 * and settle whether there is a file at all, then TagLib's tags and audio properties are applied,
 * and FFmpeg fills in when TagLib found no usable audio or no codec name. Fallbacks for the title
 * and album artist run last, because they depend on what the tags left empty. The steps share one
 * record that each adds to, so their order decides which source wins.
 */
#include "TolvaCore/Metadata/SongDataReader.h"

#include "TolvaCore/Library/Changes/TagDictionaryValues.h"
#include "TolvaCore/Metadata/MediaProbe.h"

#include "TagBridge/TagLibWrapper.h"

#include "VeskKitCore/Text/StringUtilities.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>

namespace Tolva {

namespace {

// A value of another type, such as a list, counts as absent. An empty string counts as present.
std::optional<QString> textTag(const QVariantMap& tags, const QString& key)
{
    const auto found = tags.constFind(key);
    if (found == tags.constEnd() || found->typeId() != QMetaType::QString)
        return std::nullopt;
    return found->toString();
}

// `birth` stays empty where the file system does not report a creation time.
struct FileFacts {
    qint64 size = 0;
    std::optional<QDateTime> birth;
};

// A regular file's (links followed) size and birth, in one look; none for anything else.
std::optional<FileFacts> fileFacts(const QString& path)
{
    struct statx status {};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_TYPE | STATX_SIZE | STATX_BTIME, &status) != 0
        || !S_ISREG(status.stx_mode))
        return std::nullopt;
    FileFacts facts;
    facts.size = static_cast<qint64>(status.stx_size);
    // The mask tells which fields were really filled in; stx_btime means nothing without its bit.
    // Seconds and nanoseconds join as milliseconds: 5 s and 250000000 ns give 5250.
    if (status.stx_mask & STATX_BTIME)
        facts.birth = QDateTime::fromMSecsSinceEpoch(
            static_cast<qint64>(status.stx_btime.tv_sec) * 1000 + status.stx_btime.tv_nsec / 1000000, Qt::UTC);
    return facts;
}

// A total kept in a tag of its own (Vorbis comments write either spelling), for a number tag without "/m".
std::optional<qint64> separateTotal(const QVariantMap& tags, std::initializer_list<const char*> keys)
{
    // An unreadable or non-positive total does not end the search: with TRACKTOTAL "0" and
    // TOTALTRACKS "12" the result is 12.
    for (const char* key : keys) {
        if (const auto text = textTag(tags, QString::fromLatin1(key))) {
            const std::optional<qint64> total = TagValues::integer(text->trimmed());
            if (total && *total > 0)
                return total;
        }
    }
    return std::nullopt;
}

} // namespace

// Text fields are overwritten even when their tag is absent, while the track number, the totals
// and the compilation flag keep their earlier values, so a fresh record gives the cleanest
// meaning.
void applyTagDictionary(const QVariantMap& tags, SongDataContainer& record)
{
    record.title = textTag(tags, QStringLiteral("TITLE"));
    record.artistName = textTag(tags, QStringLiteral("ARTIST"));
    record.albumArtistName = textTag(tags, QStringLiteral("ALBUMARTIST"));
    record.composer = textTag(tags, QStringLiteral("COMPOSER"));
    record.genre = textTag(tags, QStringLiteral("GENRE"));
    record.plainLyrics = TagDictionaryValues::lyrics(tags);
    record.albumTitle = textTag(tags, QStringLiteral("ALBUM"));
    record.yearReleased = TagDictionaryValues::releaseYear(tags);
    // A file without a DISCNUMBER tag counts as disc 1.
    record.discNumber = 1;
    if (const auto track = textTag(tags, QStringLiteral("TRACKNUMBER"))) {
        const TagValues::NumberAndTotal parsed = TagValues::numberAndTotal(*track);
        record.albumTrackNumber = parsed.number;
        if (parsed.total)
            record.albumTrackCount = *parsed.total;
    }
    if (const auto disc = textTag(tags, QStringLiteral("DISCNUMBER"))) {
        const TagValues::NumberAndTotal parsed = TagValues::numberAndTotal(*disc);
        record.discNumber = parsed.number;
        if (parsed.total)
            record.discCount = *parsed.total;
    }
    // A positive total from the number tag wins. With TRACKNUMBER "3" and TRACKTOTAL "12" there is
    // none, so the count comes from the second tag.
    if (record.albumTrackCount == TagValues::noNumber || record.albumTrackCount <= 0) {
        if (const auto total = separateTotal(tags, {"TRACKTOTAL", "TOTALTRACKS"}))
            record.albumTrackCount = *total;
    }
    if (record.discCount == TagValues::noNumber || record.discCount <= 0) {
        if (const auto total = separateTotal(tags, {"DISCTOTAL", "TOTALDISCS"}))
            record.discCount = *total;
    }
    if (const auto compilation = textTag(tags, QStringLiteral("COMPILATION")))
        record.partOfCompilation = *compilation == QLatin1String("1");
    if (const TagValues::ReplayGain gain = TagValues::replayGain(tags); gain.present)
        record.normalizationGainDb = gain.gainDb;
    // The release date: four characters are a year, anything longer a date kept to the day (or the
    // second) beside the year.
    if (const auto date = textTag(tags, QStringLiteral("DATE"))) {
        // A DATE of "1999" sets the year, replacing the one found above, and leaves dateReleased
        // empty.
        if (date->size() == 4) {
            record.yearReleased = TagValues::integer(*date);
        } else if ((record.dateReleased = TagValues::releaseDate(*date)) && !record.yearReleased) {
            // Reached only if the longer date parsed and no year was known: "2004-05-17" then
            // gives 2004.
            record.yearReleased = TagValues::integer(QStringView(*date).left(4));
        }
    }
    // Sound Check values are a fallback for files without a ReplayGain figure. The loop has no
    // break, so the inner test keeps the first gain found.
    if (!record.normalizationGainDb) {
        for (const QString& key : {QStringLiteral("ITUNNORM"), QStringLiteral("COMMENT:ITUNNORM")}) {
            if (const auto soundCheck = textTag(tags, key); soundCheck && !record.normalizationGainDb)
                record.normalizationGainDb = TagValues::soundCheckGain(*soundCheck);
        }
    }
}

SongDataContainer readSongData(const QString& path)
{
    SongDataContainer record(QUrl::fromLocalFile(path));
    // Checked before TagLib runs, so that a missing file is reported as notFound and not as
    // notAudio.
    const std::optional<FileFacts> facts = fileFacts(path);
    if (!facts)
        throw MetadataReadError(MetadataReadErrorCode::notFound, QStringLiteral("No readable file at ") + path);

    const TagLibFileReading reading = TagLibWrapper::read(path);
    if (reading.tags)
        applyTagDictionary(*reading.tags, record);

    bool audible = false;
    // Both a sample rate and a length are needed before TagLib's word is taken; a header with
    // either at zero goes on to FFmpeg.
    if (reading.audio && reading.audio->sampleRate > 0 && reading.audio->lengthInMilliseconds > 0) {
        audible = true;
        record.playbackDuration = reading.audio->lengthInMilliseconds / 1000.0;
        record.sampleRate = static_cast<float>(reading.audio->sampleRate);
        record.format = reading.audio->codecName;
    }
    // FFmpeg is asked only for what TagLib could not tell.
    std::optional<MediaProbeResult> probe;
    // Also runs for audible files without a codec name, and the probe's sample rate then replaces
    // TagLib's.
    if (!audible || !record.format) {
        probe = probeMedia(path);
        if (probe) {
            audible = true;
            record.sampleRate = probe->sampleRate;
            record.format = probe->codecName;
        }
    }
    if (!audible)
        throw MetadataReadError(MetadataReadErrorCode::notAudio, QStringLiteral("No audio found in ") + path);

    // The size also feeds the bitrate: 5000000 bytes over 200.9 s give 40000 / 200 = 200. The
    // bound of 2^60 keeps size * 8 from overflowing, and the minimum of 1 avoids dividing by zero
    // for clips under a second.
    record.fileSize = facts->size;
    record.dateAdded = facts->birth;
    // Kilobits per second from the size and the whole seconds of the duration known so far.
    if (facts->size > 0 && facts->size < (qint64(1) << 60) && record.playbackDuration > 0)
        record.bitrate = (facts->size * 8 / 1000) / std::max<qint64>(1, static_cast<qint64>(record.playbackDuration));
    // FFmpeg's duration arrives after the bitrate step, so a record that depends on it has no
    // bitrate.
    if (record.playbackDuration <= 0 && probe && probe->durationSeconds)
        record.playbackDuration = *probe->durationSeconds;

    // Only the last extension is dropped: "01. Intro.flac" becomes "01. Intro".
    if (!record.title || VeskKitCore::isBlank(*record.title))
        record.title = QFileInfo(path).completeBaseName();
    // Stays empty when the artist is missing too.
    if (!record.albumArtistName)
        record.albumArtistName = record.artistName;
    return record;
}

} // namespace Tolva
