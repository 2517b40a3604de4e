#pragma once

#include "TolvaModel/Lyrics/TimedLyrics.h"

#include <QString>

#include <optional>

namespace Tolva {

// Keeps a song's lyrics row in step with its lyrics; queued on the library's database queue, so the
// writes of one song apply in call order.
class LyricsStorage {
public:
    // Which lyrics a save carries. A save of one kind keeps the stored lyrics of the other kind, so a
    // writer that never loaded them cannot erase them.
    enum class Parts { plainAndTimed, plainOnly, timedOnly };

    static LyricsStorage& shared();

    // An upsert ("lyrics upsert"), or a deletion ("lyrics delete") when the song is left with neither
    // plain nor timed lyrics.
    void save(const QString& songID, const std::optional<QString>& plain, const std::optional<TimedLyrics>& timedLyrics,
              Parts parts = Parts::plainAndTimed);
    void deleteLyrics(const QString& songID);

    // No plain text (absent or empty) and no timed lines.
    static bool hasNoLyrics(const std::optional<QString>& plain, const std::optional<TimedLyrics>& timedLyrics);
};

} // namespace Tolva
