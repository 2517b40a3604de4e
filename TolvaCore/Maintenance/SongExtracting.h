#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace Tolva {

class LibraryTagReading;

// Makes songs from audio files. The tags subsystem may install its own extractor; the default reads
// tags through the library's tag reader.
class SongExtracting {
public:
    using Progress = std::function<void(double)>;
    virtual ~SongExtracting() = default;
    // One song per readable file, in no set order; a file that cannot be read is left out. Runs on the
    // calling thread and uses as many threads as the machine has processors.
    virtual SongList extract(const std::vector<QString>& paths, const QString& musicFolder, const Progress& progress) = 0;
};

class TagSongExtractor final : public SongExtracting {
public:
    explicit TagSongExtractor(std::shared_ptr<LibraryTagReading> reader);
    SongList extract(const std::vector<QString>& paths, const QString& musicFolder, const Progress& progress) override;

private:
    std::shared_ptr<LibraryTagReading> reader_;
};

} // namespace Tolva
