/*
 * Looks a path up under the mutex and, on a miss, scans with the mutex released before storing the
 * result under a second lock.
 */
#include "TolvaCore/Playback/Engine/GaplessTrimCache.h"

namespace Tolva {

std::optional<GaplessTrim> GaplessTrimCache::trimFor(const QString& path, double durationSeconds)
{
    const std::string key = path.toStdString();
    {
        std::lock_guard lock(mutex_);
        if (auto it = entries_.find(key); it != entries_.end())
            return it->second;
    }
    // Scanned without the lock: a long scan holds up no other caller.
    auto trim = GaplessTrim::compute(path, durationSeconds);
    std::lock_guard lock(mutex_);
    if (entries_.size() >= capacity)
        entries_.clear();
    // Two threads that miss on one path may both scan it; the later result replaces the earlier.
    // The duration is not part of the key.
    entries_[key] = trim;
    return trim;
}

std::size_t GaplessTrimCache::size() const
{
    std::lock_guard lock(mutex_);
    return entries_.size();
}

void GaplessTrimCache::clear()
{
    std::lock_guard lock(mutex_);
    entries_.clear();
}

} // namespace Tolva
