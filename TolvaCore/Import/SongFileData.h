#pragma once

#include "TolvaCore/Foundation/Archives/ArchivableSong.h"

#include <QString>

#include <memory>
#include <optional>

namespace Tolva {

class LibraryTagReading;

// What import knows of one audio file: where it is and the tag values that name and place it.
struct SongFileData {
    QString path;
    std::optional<QString> title;
    std::optional<QString> artistName;
    std::optional<QString> albumArtistName;
    std::optional<QString> albumTitle;
    std::optional<QString> composer;
    std::optional<QString> genre;
    std::optional<QString> lyrics;
    std::optional<int> trackNumber;
    int trackCount = 0;
    int discNumber = 0;
    int discCount = 0;
    std::optional<int> year;
    bool compilation = false;
    double duration = 0;
    std::optional<qint64> fileSize;

    // A library song for the file stored at `path` inside `libraryFolder`: its identifier is the path
    // below the folder.
    ArchivableSongPtr makeSong(const QString& libraryFolder) const;
};

// Reads song data through the library's tag reader; thread-safe as the reader is (each read opens and
// closes the file).
class SongFileReader {
public:
    explicit SongFileReader(std::shared_ptr<LibraryTagReading> tags);
    // None when the file cannot be opened as audio: such a file is never imported.
    std::optional<SongFileData> read(const QString& path) const;

private:
    std::shared_ptr<LibraryTagReading> tags_;
};

} // namespace Tolva
