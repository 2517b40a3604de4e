// LRC text and the stored JSON form of timed lyrics: what is written from a reading reads back the same.
#include "fuzz/FuzzCheck.h"

#include "TolvaModel/Lyrics/LyricsParser.h"
#include "TolvaModel/Lyrics/TimedLyrics.h"

#include <cmath>

using namespace Tolva;

namespace {

// The writer keeps hundredths of a second.
bool sameLines(const TimedLyrics& a, const TimedLyrics& b)
{
    // Equal sizes come first because the loop indexes b by the length of a.
    if (a.lines.size() != b.lines.size())
        return false;
    for (std::size_t i = 0; i < a.lines.size(); ++i) {
        // Rounding to hundredths moves a time by at most 0.005, as 12.344 to 12.34 moves it by
        // 0.004; the 1e-9 absorbs floating-point error. The sign is compared apart, so an untimed
        // line cannot pass for a timed one.
        if (a.lines[i].text != b.lines[i].text || (a.lines[i].time < 0) != (b.lines[i].time < 0) ||
            std::abs(a.lines[i].time - b.lines[i].time) > 0.005 + 1e-9)
            return false;
    }
    return true;
}

void checkLrc(const QString& text)
{
    const bool timed = LyricsParser::isTimedLyrics(text);
    const std::optional<TimedLyrics> parsed = LyricsParser::parse(text);
    FUZZ_CHECK(timed == parsed.has_value());
    if (!parsed)
        return;
    // Starts at the value that marks an untimed line, so leading untimed lines pass the order
    // check, while one after a timed line fails it.
    double previous = -1;
    for (const TimedLyric& line : parsed->lines) {
        FUZZ_CHECK(line.time == -1 || (line.time >= 0 && std::isfinite(line.time)));
        FUZZ_CHECK(line.time >= previous); // untimed lines first, then by time
        previous = line.time;
    }

    const QString written = LyricsParser::lrcText(*parsed);
    const std::optional<TimedLyrics> reread = LyricsParser::parse(written);
    FUZZ_CHECK(reread.has_value());
    FUZZ_CHECK(sameLines(*parsed, *reread));
    // The times were rounded by the first writing, so the second must give exactly the same text.
    FUZZ_CHECK(LyricsParser::lrcText(*reread) == written);

    // No tolerance here: the JSON form has to keep times exactly.
    FUZZ_CHECK(TimedLyrics::fromJsonData(parsed->toJsonData()) == *parsed);
}

void checkJson(const QByteArray& data)
{
    std::optional<TimedLyrics> decoded;
    try {
        decoded = TimedLyrics::fromJsonData(data);
    } catch (const TimedLyricsError&) {
        return;
    }
    const QByteArray encoded = decoded->toJsonData();
    // Outside the try block on purpose of the check: an error on the program's own output must not
    // count as refused input.
    const TimedLyrics reread = TimedLyrics::fromJsonData(encoded);
    FUZZ_CHECK(reread == *decoded);
    FUZZ_CHECK(reread.toJsonData() == encoded);
    (void)LyricsParser::lrcText(*decoded);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    checkLrc(FuzzInput::text(data, size));
    checkJson(FuzzInput::bytes(data, size));
    return 0;
}
