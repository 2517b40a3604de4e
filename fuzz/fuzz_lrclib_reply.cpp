// The lyrics service's reply: any body gives an answer or none without failing, and the timed lines
// it yields have finite, non-negative times and words.
#include "fuzz/FuzzCheck.h"

#include "TolvaCore/Metadata/LRCLibProvider.h"

#include <cmath>

using namespace Tolva;

namespace {

void checkLines(const TimedLyrics& lyrics)
{
    for (const TimedLyric& line : lyrics.lines) {
        FUZZ_CHECK(std::isfinite(line.time) && line.time >= 0);
        FUZZ_CHECK(!line.text.isEmpty() && line.text == line.text.trimmed());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray body = FuzzInput::bytes(data, size);
    const std::optional<LyricsResult> result = LRCLibProvider::resultForReply(200, body, QStringLiteral("LRCLib"));
    if (result) {
        FUZZ_CHECK(result->source == QStringLiteral("LRCLib"));
        if (result->type == LyricsType::timed) {
            FUZZ_CHECK(result->timedLyrics && !result->timedLyrics->lines.empty());
            checkLines(*result->timedLyrics);
        }
        if (result->type == LyricsType::plain)
            FUZZ_CHECK(result->plainLyrics && !result->plainLyrics->isEmpty());
    }
    checkLines(LRCLibProvider::parseSyncedLyrics(FuzzInput::text(data, size)));
    return 0;
}
