#pragma once

#include "TolvaCore/Metadata/LyricsEvents.h"
#include "TolvaCore/Metadata/LyricsResult.h"

#include "TolvaModel/Entities/EntityPointers.h"

#include "VeskKitCore/Error.h"

#include <functional>
#include <memory>
#include <vector>

namespace Tolva {

class MetadataWriter;

// Asks its providers in order: first for synchronised lyrics, then again for plain ones. Blocks its
// caller; never fails (no answer is a result of type none from "LyricsFetcher"). The launch makes the
// program's one (CoreServices::lyricsFetcher), whose searches the window's progress panel shows.
class LyricsFetcher {
public:
    // An empty list gets one LRCLIB provider.
    explicit LyricsFetcher(std::vector<std::shared_ptr<LyricsProvider>> providers = {});
    ~LyricsFetcher();

    // Its searches through LyricsHelper::fetchLyrics.
    LyricsEvents& events() const { return *events_; }

    LyricsResult fetchLyrics(const QString& title, const QString& artist, const std::optional<QString>& album,
                             std::optional<qint64> durationSeconds);
    // Title, album artist (else artist), album and whole seconds of the song.
    LyricsResult fetchLyrics(const Song& song);

private:
    std::vector<std::shared_ptr<LyricsProvider>> providers_;
    std::unique_ptr<LyricsEvents> events_;
};

enum class LyricsErrorCode { noLyricsFound, noTimedLyricsFound, noPlainLyricsFound };
using LyricsError = VeskKitCore::ErrorOf<LyricsErrorCode>;

// Fetches lyrics for a library song through `fetcher` (not none) in the background, stores them on the
// song on the main queue and writes the plain text into the song's file through `writer` on the
// file-rewrite queue (no plain text clears the file's lyrics; no writer leaves the file alone). The
// completion runs on the main queue with the error, if any. Called on the main thread; the fetcher's
// events tell the search's start and end. The search holds both until it ends.
namespace LyricsHelper {
void fetchLyrics(const SongPtr& song, std::optional<LyricsType> requestedType,
                 std::function<void(std::optional<LyricsErrorCode>)> completion, std::shared_ptr<LyricsFetcher> fetcher,
                 std::shared_ptr<MetadataWriter> writer);
}

} // namespace Tolva
