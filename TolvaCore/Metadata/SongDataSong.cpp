/*
 * Converts between library songs and flat tag records in both directions, and works out the
 * filename under which the library keeps a song. Track and disc numbers are translated at the
 * border: a song uses 0 for an unknown number where a record uses TagValues::noNumber, so
 * songNumber and recordNumber undo each other for positive values. On the way to a song, the
 * shorter makeSong derives the filename from the asset URL and hands over to the longer one, which
 * fills the parameters, makes the song and sets its added date last.
 */
#include "TolvaCore/Metadata/SongDataSong.h"

#include "TolvaKernel/KernelStorage.h"

#include <QFileInfo>

#include <limits>

namespace Tolva {

namespace {

QString resolvedPath(const QString& path)
{
    // canonicalFilePath is empty for a path that does not exist, so such a path is compared in its
    // absolute form, with any links left in it.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}

int songNumber(qint64 number)
{
    // The range is checked before the cast, because narrowing a larger qint64 would yield some
    // unrelated track number.
    if (number == TagValues::noNumber || number <= 0 || number > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(number);
}

qint64 recordNumber(int number)
{
    return number > 0 ? number : TagValues::noNumber;
}

} // namespace

SongDataContainer::SongDataContainer(const Song& song) : assetURL(song.assetUrl())
{
    title = song.title();
    artistName = song.artistName();
    albumArtistName = song.albumArtistName();
    composer = song.composer();
    albumTitle = song.albumTitle();
    albumTrackNumber = recordNumber(song.albumTrackNumber());
    albumTrackCount = recordNumber(song.albumTrackCount());
    discNumber = recordNumber(song.discNumber());
    discCount = recordNumber(song.discCount());
    dateReleased = song.dateReleased();
    // A song without a year leaves the record's field as it was constructed.
    if (const std::optional<int> year = song.yearReleased())
        yearReleased = *year;
    partOfCompilation = song.isPartOfCompilation();
    genre = song.genre();
    // Timed lyrics written out as LRC when there are any, else the plain text.
    plainLyrics = song.lyrics();
    timedLyrics = song.timedLyrics();
    playbackDuration = song.playbackDuration();
    format = song.format();
    fileSize = song.fileSize();
    bitrate = song.bitrate();
    sampleRate = song.sampleRate();
    normalizationGainDb = song.normalizationGainDb();
    dateAdded = song.dateAdded();
}

QString songFilename(const QUrl& assetURL)
{
    const std::optional<QUrl> folder = KernelStorage::musicFolderURL();
    if (!folder)
        return QFileInfo(assetURL.toLocalFile()).fileName();
    // File and folder are resolved the same way, otherwise a folder reached through a link would
    // not be a prefix of its own files.
    const QString file = resolvedPath(assetURL.toLocalFile());
    // The slash keeps a sibling out: with the folder /m/Music, /m/Music/A/b.flac becomes A/b.flac,
    // while /m/Music2/b.flac stays whole.
    const QString prefix = resolvedPath(folder->toLocalFile()) + QLatin1Char('/');
    // Only a leading folder prefix goes: a path that repeats the folder's path further in keeps it there.
    return file.startsWith(prefix) ? file.mid(prefix.size()) : file;
}

ArchivableSongPtr makeSong(const SongDataContainer& record)
{
    return makeSong(record, songFilename(record.assetURL));
}

ArchivableSongPtr makeSong(const SongDataContainer& record, const QString& filename)
{
    Song::Parameters parameters;
    parameters.assetUrl = record.assetURL;
    parameters.title = record.title;
    parameters.artistName = record.artistName;
    parameters.albumArtistName = record.albumArtistName;
    parameters.composer = record.composer;
    parameters.albumTitle = record.albumTitle;
    parameters.albumTrackNumber = songNumber(record.albumTrackNumber);
    parameters.albumTrackCount = songNumber(record.albumTrackCount);
    parameters.discNumber = songNumber(record.discNumber);
    parameters.discCount = songNumber(record.discCount);
    parameters.dateReleased = record.dateReleased;
    // A year that is zero, negative or too large for an int is dropped, and the parameter keeps
    // its default.
    if (record.yearReleased && *record.yearReleased > 0 && *record.yearReleased <= std::numeric_limits<int>::max())
        parameters.yearReleased = static_cast<int>(*record.yearReleased);
    parameters.partOfCompilation = record.partOfCompilation;
    parameters.genre = record.genre;
    parameters.lyrics = record.plainLyrics;
    parameters.timedLyrics = record.timedLyrics;
    parameters.playbackDuration = record.playbackDuration;
    parameters.format = record.format;
    parameters.fileSize = record.fileSize;
    parameters.bitrate = record.bitrate;
    parameters.sampleRate = record.sampleRate;
    parameters.normalizationGainDb = record.normalizationGainDb;
    ArchivableSongPtr song = ArchivableSong::make(parameters, filename, false);
    if (record.dateAdded)
        song->setDateAdded(*record.dateAdded);
    return song;
}

} // namespace Tolva
