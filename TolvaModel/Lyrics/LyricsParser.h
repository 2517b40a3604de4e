#pragma once

#include "TolvaModel/Lyrics/TimedLyrics.h"

#include <QRegularExpression>
#include <QString>

#include <optional>

namespace Tolva {

// Reads and writes LRC text. Stateless; every function may be called from any thread.
namespace LyricsParser {

// "[mm:ss]", "[mm:ss.xx]", "[mm:ss.xxx]" (or ":" before the fraction) at the start of a line. Minutes
// take up to three digits so that what the writer prints past 99 minutes reads back.
const QRegularExpression& timeLinePattern();
// A whole line "[name:value]", such as "[ti:Title]" or "[offset:+500]".
const QRegularExpression& tagPattern();

bool isTimedLyrics(const QString& text);
// Absent when the text is not LRC. Times, offset applied, lie between 0 and 999:59.99.
std::optional<TimedLyrics> parse(const QString& text);
// The value of an "offset" tag (milliseconds in the text) in seconds.
std::optional<double> offsetSecondsFromTagLine(const QString& trimmedLine);
// Lines without a time (negative) are written as their text alone. Text with a stamp always reads
// back as LRC: when its untimed lines would outweigh the stamps, an "[offset:0]" line leads it.
QString lrcText(const TimedLyrics& lyrics);

} // namespace LyricsParser
} // namespace Tolva
