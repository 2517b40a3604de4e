#pragma once

#include "TolvaCore/LibraryTestFixture.h"

#include "TolvaCore/Foundation/Archives/ArchivableSong.h"
#include "TolvaCore/Metadata/ConcurrentSongDataExtractor.h"

#include "TagBridge/TagLibWrapper.h"

#include "TolvaKernel/KernelStorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariantMap>

namespace MaintenanceTesting {

using namespace Tolva;

inline QString musicFolder()
{
    const QString folder = KernelStorage::musicFolderURL()->toLocalFile();
    QDir().mkpath(folder);
    return folder;
}

// An audio file whose "tags" are its content: the title, and padding that sets its size.
inline void writeAudio(const QString& path, const QString& title, int padding = 0)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(title.toUtf8() + QByteArray(padding, ' '));
}

inline ArchivableSongPtr songAt(const QString& relative, const QString& title, qint64 size = -1)
{
    Song::Parameters parameters;
    parameters.assetUrl = QUrl::fromLocalFile(musicFolder() + QLatin1Char('/') + relative);
    parameters.title = title;
    if (size >= 0)
        parameters.fileSize = size;
    return ArchivableSong::make(parameters, relative, false);
}

// A real audio file: the small FLAC of the fixtures, tagged with the title and, when given, the artist.
inline bool writeSong(const QString& path, const QString& title, const QString& artist = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    if (!QFile::copy(QStringLiteral(TOLVA_TEST_FIXTURES) + QStringLiteral("/silence.flac"), path))
        return false;
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QVariantMap tags{{QStringLiteral("TITLE"), title}};
    if (!artist.isEmpty())
        tags.insert(QStringLiteral("ARTIST"), artist);
    return TagLibWrapper::setMetadata(path, tags);
}

// The extractor of the update helper, with its metadata cache in memory only.
inline std::shared_ptr<ConcurrentSongDataExtractor> memoryExtractor()
{
    MetadataCache::Options options;
    options.filePath = std::nullopt;
    return std::make_shared<ConcurrentSongDataExtractor>(options, 3);
}

// A testing library on a database file in a fresh home, seeded with the songs.
class DiskLibraryFixture : public LibraryTesting::LibraryFixture {
protected:
    void SetUp() override {}
    QString databasePath() const { return home.dataFolder() + QStringLiteral("/Tolva Library.sqlite"); }
    void makeLibrary(const SongList& songs = {})
    {
        library = Library::makeForTesting(songs, LibraryDatabase::Location::onDisk(databasePath()));
        access.hold(library);
        settle();
    }
};

} // namespace MaintenanceTesting
