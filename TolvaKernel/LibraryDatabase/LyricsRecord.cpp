#include "TolvaKernel/LibraryDatabase/LyricsRecord.h"

#include "VeskKitCore/Clock.h"

namespace Tolva {

LyricsRecord::LyricsRecord(QString songID, std::optional<QString> plain, const std::optional<TimedLyrics>& timedLyrics)
    : songID(std::move(songID)), plain(std::move(plain)), lastModified(VeskKitCore::Clock::current().now())
{
    if (timedLyrics)
        timedJSON = QString::fromUtf8(timedLyrics->toJsonData());
}

std::optional<TimedLyrics> LyricsRecord::timedLyrics() const
{
    if (!timedJSON)
        return std::nullopt;
    try {
        return TimedLyrics::fromJsonData(timedJSON->toUtf8());
    } catch (const TimedLyricsError&) {
        // Text that is not timed lyrics reads as none; the row itself stays as it is.
        return std::nullopt;
    }
}

} // namespace Tolva
