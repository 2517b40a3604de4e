#pragma once

#include "TolvaCore/Playback/Engine/GaplessTrim.h"

#include <QString>

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace Tolva {

// The gapless trims of the files played lately, so a song played again is not scanned again. Its owner
// (the playback engine) outlives the decoding thread that fills it: nothing here is left for the end of
// the process to destroy under a running thread. Any thread.
class GaplessTrimCache {
public:
    static constexpr std::size_t capacity = 2048;

    // The file's trim, computed on a miss (a miss that found no trim is kept too).
    std::optional<GaplessTrim> trimFor(const QString& path, double durationSeconds);
    std::size_t size() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::optional<GaplessTrim>> entries_;
};

} // namespace Tolva
