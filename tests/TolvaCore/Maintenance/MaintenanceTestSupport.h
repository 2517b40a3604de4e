#pragma once

#include "TolvaCore/LibraryTestFixture.h"

#include "TolvaCore/Foundation/Archives/ArchivableSong.h"
#include "TolvaCore/Maintenance/SongExtracting.h"

#include "TolvaKernel/KernelStorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

// Reads the "tags" written by writeAudio, so no tool or tag library is needed.
class ContentExtractor final : public SongExtracting {
public:
    SongList extract(const std::vector<QString>& paths, const QString& folder, const Progress& progress) override
    {
        SongList songs;
        for (const QString& path : paths) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString title = QString::fromUtf8(file.readAll()).trimmed();
            songs.push_back(songAt(path.mid(folder.size() + 1), title, QFileInfo(path).size()));
            extracted.fetch_add(1);
        }
        if (progress)
            progress(1.0);
        return songs;
    }
    std::atomic<int> extracted{0};
};

// A testing library on a database file in a fresh home, seeded with the songs.
class DiskLibraryFixture : public LibraryTesting::LibraryFixture {
protected:
    void SetUp() override {}
    QString databasePath() const { return home.dataFolder() + QStringLiteral("/Tolva Library.sqlite"); }
    void makeLibrary(const SongList& songs = {})
    {
        library = Library::makeForTesting(songs, LibraryDatabase::Location::onDisk(databasePath()));
        settle();
    }
};

} // namespace MaintenanceTesting
