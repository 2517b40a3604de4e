/*
 * Reads the tags of one audio file into plain values and builds a library song from them.
 * SongFileReader::read refuses files that are empty or that the tag reader cannot open, and fills
 * the gaps it can, such as a missing title. SongFileData::makeSong then copies the values into
 * song parameters without touching the tags again.
 */
#include "TolvaCore/Import/SongFileData.h"

#include "TolvaCore/Import/ImportPaths.h"

#include "TagBridge/LibraryTagReading.h"

#include <QFileInfo>
#include <QUrl>

namespace Tolva {

namespace {

// Spaces are trimmed and a blank tag counts as missing, so callers can rely on a present value
// having text.
std::optional<QString> textValue(const QVariantMap& tags, const char* key)
{
    const QString value = tags.value(QString::fromLatin1(key)).toString().trimmed();
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

// "3" or "3/12": the number and the total; none for anything that is not a positive number.
std::pair<std::optional<int>, int> numberPair(const std::optional<QString>& text)
{
    if (!text)
        return {std::nullopt, 0};
    // "3/12" gives 3 and 12, "3" gives 3 and 0, and "x/12" gives no number but keeps the total of
    // 12.
    const QStringList parts = text->split(u'/');
    bool ok = false;
    const int number = parts.value(0).trimmed().toInt(&ok);
    bool totalOk = false;
    const int total = parts.size() > 1 ? parts.at(1).trimmed().toInt(&totalOk) : 0;
    return {ok && number > 0 ? std::optional<int>(number) : std::nullopt, totalOk && total > 0 ? total : 0};
}

// The first tag that yields a positive year wins; one that does not parse lets the next be tried.
// "2004-05-01" gives 2004, while "04/2004" fails because its first four characters are "04/2".
std::optional<int> yearValue(const QVariantMap& tags)
{
    for (const char* key : {"DATE", "YEAR", "ORIGINALDATE"}) {
        if (const std::optional<QString> text = textValue(tags, key)) {
            bool ok = false;
            const int year = text->left(4).toInt(&ok);
            if (ok && year > 0)
                return year;
        }
    }
    return std::nullopt;
}

} // namespace

SongFileReader::SongFileReader(std::shared_ptr<LibraryTagReading> tags) : tags_(std::move(tags)) {}

std::optional<SongFileData> SongFileReader::read(const QString& path) const
{
    // An empty file holds no audio, whatever its name says.
    if (!tags_ || QFileInfo(path).size() <= 0)
        return std::nullopt;
    const std::optional<QVariantMap> tags = tags_->metadata(path);
    if (!tags)
        return std::nullopt;
    const QFileInfo info(path);
    SongFileData data;
    data.path = path;
    data.title = textValue(*tags, "TITLE");
    // Only the last extension is dropped, so "01. Intro.mp3" becomes "01. Intro". A name like
    // ".mp3" has nothing before its dot and is used whole, so the title is always set.
    if (!data.title || data.title->trimmed().isEmpty())
        data.title = info.completeBaseName().isEmpty() ? info.fileName() : info.completeBaseName();
    data.artistName = textValue(*tags, "ARTIST");
    data.albumArtistName = textValue(*tags, "ALBUMARTIST");
    data.albumTitle = textValue(*tags, "ALBUM");
    data.composer = textValue(*tags, "COMPOSER");
    data.genre = textValue(*tags, "GENRE");
    data.lyrics = textValue(*tags, "LYRICS");
    // TRACK stands in for the number alone; the total comes from TRACKNUMBER.
    auto [track, trackTotal] = numberPair(textValue(*tags, "TRACKNUMBER"));
    if (!track)
        track = numberPair(textValue(*tags, "TRACK")).first;
    data.trackNumber = track;
    data.trackCount = trackTotal;
    auto [disc, discTotal] = numberPair(textValue(*tags, "DISCNUMBER"));
    data.discNumber = disc.value_or(0);
    data.discCount = discTotal;
    data.year = yearValue(*tags);
    // Only the exact text "1" marks a compilation; a missing tag or any other text does not.
    data.compilation = textValue(*tags, "COMPILATION").value_or(QString()) == QStringLiteral("1");
    data.fileSize = info.size();
    return data;
}

ArchivableSongPtr SongFileData::makeSong(const QString& libraryFolder) const
{
    Song::Parameters parameters;
    parameters.assetUrl = QUrl::fromLocalFile(path);
    parameters.title = title;
    parameters.artistName = artistName;
    parameters.albumArtistName = albumArtistName;
    parameters.composer = composer;
    parameters.albumTitle = albumTitle;
    // A missing track number becomes 0 here, whereas a missing year is passed on as missing.
    parameters.albumTrackNumber = trackNumber.value_or(0);
    parameters.albumTrackCount = trackCount;
    parameters.discNumber = discNumber;
    parameters.discCount = discCount;
    parameters.yearReleased = year;
    parameters.partOfCompilation = compilation;
    parameters.genre = genre;
    parameters.lyrics = lyrics;
    parameters.playbackDuration = duration;
    // The format is taken from the file's name, not its content: "a.flac" gives "FLAC".
    parameters.format = QFileInfo(path).suffix().toUpper();
    parameters.fileSize = fileSize;
    return ArchivableSong::make(parameters, ImportPaths::relativePath(libraryFolder, path), false);
}

} // namespace Tolva
