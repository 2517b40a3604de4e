#pragma once

#include "TolvaCore/Library/Context/LibraryError.h"

#include "TolvaModel/Lyrics/TimedLyrics.h"

#include <QString>

#include <functional>
#include <optional>

namespace Tolva {

class LibraryMirror;

// Keeps a song's lyrics row in step with its lyrics; queued on the library's database queue, so the
// writes of one song apply in call order. One per library, which owns it; callers reach it through the
// library (Library::storeLyrics).
class LyricsStorage {
public:
    // Which lyrics a save carries. A save of one kind keeps the stored lyrics of the other kind, so a
    // writer that never loaded them cannot erase them.
    enum class Parts { plainAndTimed, plainOnly, timedOnly };

    // Called on the database queue.
    using WriteCompletion = LibraryWriteCompletion;

    explicit LyricsStorage(LibraryMirror& mirror);

    // An upsert ("lyrics upsert"), or a deletion ("lyrics delete") when the song is left with neither
    // plain nor timed lyrics, into the library's database. The completion gets the write's error;
    // without one a failure is reported to the user.
    void save(const QString& songID, const std::optional<QString>& plain, const std::optional<TimedLyrics>& timedLyrics,
              Parts parts = Parts::plainAndTimed, WriteCompletion completion = {});
    void deleteLyrics(const QString& songID, WriteCompletion completion = {});

    // No plain text (absent or empty) and no timed lines.
    static bool hasNoLyrics(const std::optional<QString>& plain, const std::optional<TimedLyrics>& timedLyrics);

private:
    LibraryMirror& mirror_;
};

} // namespace Tolva
