#include "TolvaCore/Metadata/SongDataSong.h"

#include "TolvaKernel/KernelStorage.h"

#include <QFileInfo>

#include <limits>

namespace Tolva {

namespace {

QString resolvedPath(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}

int songNumber(qint64 number)
{
    if (number == TagValues::noNumber || number <= 0 || number > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(number);
}

} // namespace

QString songFilename(const QUrl& assetURL)
{
    const std::optional<QUrl> folder = KernelStorage::musicFolderURL();
    if (!folder)
        return QFileInfo(assetURL.toLocalFile()).fileName();
    const QString file = resolvedPath(assetURL.toLocalFile());
    const QString prefix = resolvedPath(folder->toLocalFile()) + QLatin1Char('/');
    // Only a leading folder prefix goes: a path that repeats the folder's path further in keeps it there.
    return file.startsWith(prefix) ? file.mid(prefix.size()) : file;
}

ArchivableSongPtr makeSong(const SongDataContainer& record)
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
    ArchivableSongPtr song = ArchivableSong::make(parameters, songFilename(record.assetURL), false);
    if (record.dateAdded)
        song->setDateAdded(*record.dateAdded);
    return song;
}

} // namespace Tolva
