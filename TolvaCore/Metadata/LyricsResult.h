#pragma once

#include "TolvaModel/Lyrics/TimedLyrics.h"

#include <QString>

#include <optional>

namespace Tolva {

enum class LyricsType { timed, plain, none };

struct LyricsResult {
    std::optional<TimedLyrics> timedLyrics;
    std::optional<QString> plainLyrics;
    QString source;
    LyricsType type = LyricsType::none;
};

// A source of lyrics. Answers none when it had no usable answer (network failure, unexpected status,
// undecodable reply); never throws. Blocks its caller: call it off the main thread.
class LyricsProvider {
public:
    virtual ~LyricsProvider() = default;
    virtual QString providerName() const = 0;
    virtual std::optional<LyricsResult> fetchLyrics(const QString& title, const QString& artist,
                                                    const std::optional<QString>& album,
                                                    std::optional<qint64> durationSeconds) = 0;
};

} // namespace Tolva
