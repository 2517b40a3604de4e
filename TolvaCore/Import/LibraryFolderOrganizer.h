#pragma once

#include "TolvaCore/Foundation/Notices.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace Tolva {

class Library;
class ConcurrentSongDataExtractor;

// Brings an existing library folder into the "Artists/<album artist>/<album>/<NN title.ext>" layout:
// first the files the library's songs name, then the audio files no song names. Songs follow their
// files batch by batch: a batch whose rows cannot be re-keyed has its files put back, so no song is
// left naming a file that moved. Runs on the caller's thread (the import queue).
class LibraryFolderOrganizer {
public:
    struct Result {
        int moved = 0;
        int failed = 0;
        int rekeyed = 0;
        std::optional<QString> failure;
        QStringList unmoved; // the files counted in `failed`, left where they were

        // What the user is told of a run that left files behind or stopped; none when it did neither.
        std::optional<Notice> notice() const;
    };

    static constexpr int rekeyBatchSize = 200;

    LibraryFolderOrganizer(std::weak_ptr<Library> library, ConcurrentSongDataExtractor& extractor);
    Result organize();

private:
    std::weak_ptr<Library> library_;
    ConcurrentSongDataExtractor& extractor_;
};

} // namespace Tolva
