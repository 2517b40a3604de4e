/*
 * Recognises, reads and writes LRC text. Reading splits the text into trimmed non-empty lines,
 * decides from the mix of tags and stamps whether it is timed, then applies the offset and sorts;
 * writing formats each time and runs the same recogniser over its own output. The patterns are
 * compiled once as function-local statics and shared by these steps.
 */
#include "TolvaModel/Lyrics/LyricsParser.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tolva::LyricsParser {

namespace {

QRegularExpression compiled(const QString& pattern)
{
    QRegularExpression expression(pattern);
    // Compiling now keeps later matches read-only, so one instance serves every thread.
    expression.optimize();
    Q_ASSERT(expression.isValid());
    return expression;
}

// Carriage return and line feed each count, so CRLF yields an empty piece between them, which
// trimmedLines drops.
bool isNewline(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// The non-empty trimmed lines of a text.
QStringList trimmedLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const auto take = [&](qsizetype end) {
        const QString line = text.mid(start, end - start).trimmed();
        if (!line.isEmpty())
            lines.append(line);
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isNewline(text.at(i))) {
            take(i);
            start = i + 1;
        }
    }
    // The last line may have no newline after it, so it is taken here.
    take(text.size());
    return lines;
}

bool isTagLine(const QString& line)
{
    return tagPattern().match(line).hasMatch();
}

// Optional sign, then ASCII digits only, within 64 bits.
std::optional<qint64> strictInteger(const QString& text)
{
    qsizetype i = 0;
    if (!text.isEmpty() && (text.at(0) == u'+' || text.at(0) == u'-'))
        i = 1;
    if (i == text.size())
        return std::nullopt;
    for (qsizetype k = i; k < text.size(); ++k) {
        if (text.at(k) < u'0' || text.at(k) > u'9')
            return std::nullopt;
    }
    bool ok = false;
    // The characters are known to be digits here, so a failure means the value overflows 64 bits.
    const qint64 value = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// Seconds from a matched stamp: two fraction digits count hundredths and three count milliseconds,
// so "[01:02.50]" gives 62 + 500 / 1000 = 62.5. An absent fraction adds nothing.
double stampSeconds(const QRegularExpressionMatch& match)
{
    const qint64 minutes = match.captured(1).toLongLong();
    const qint64 seconds = match.captured(2).toLongLong();
    const QString fraction = match.captured(3);
    qint64 milliseconds = 0;
    if (fraction.size() == 2)
        milliseconds = fraction.toLongLong() * 10;
    else if (fraction.size() == 3)
        milliseconds = fraction.toLongLong();
    return double(minutes * 60 + seconds) + double(milliseconds) / 1000.0;
}

// The first tag line with a readable offset wins; a malformed one is passed over, and no offset
// means 0.
double offsetOf(const QStringList& lines)
{
    for (const QString& line : lines) {
        if (const auto offset = offsetSecondsFromTagLine(line))
            return *offset;
    }
    return 0;
}

// Largest time, in hundredths, that the writer formats; larger or non-finite times lose their stamp.
constexpr double kMaximumHundredths = 9.0e15;
// The latest stamp the writer prints in a form that reads back ("[999:59.99]"); an offset or seconds
// past 59 could otherwise carry a time beyond it.
constexpr double kLatestReadableSeconds = 999 * 60 + 59.99;

} // namespace

const QRegularExpression& timeLinePattern()
{
    static const QRegularExpression pattern =
        compiled(QStringLiteral(R"(^\[(\d{1,3}):(\d{2})(?:[.:](\d{2,3}))?\](.*)$)"));
    return pattern;
}

const QRegularExpression& tagPattern()
{
    static const QRegularExpression pattern = compiled(QStringLiteral(R"(^\[([a-zA-Z#]+):([^\]]*)\]$)"));
    return pattern;
}

bool isTimedLyrics(const QString& text)
{
    int nonEmpty = 0;
    int tags = 0;
    int stamped = 0;
    for (const QString& line : trimmedLines(text)) {
        ++nonEmpty;
        if (isTagLine(line)) {
            ++tags;
        } else if (timeLinePattern().match(line).hasMatch()) {
            // A third stamped line settles it, whatever else the text holds.
            if (++stamped > 2)
                return true;
        }
    }
    if (tags >= 1 && stamped >= 1)
        return true;
    if (stamped < 1)
        return false;
    // There are no tags at this point, since a tag together with a stamp returned above, and
    // stamped is 1 or 2.
    const int untagged = nonEmpty - tags;
    if (untagged < 2)
        return true;
    // Integer division rounds down: with five lines two stamps are enough, with three lines one
    // is. Longer text with so few stamps is taken as plain.
    if (untagged <= 5)
        return stamped >= untagged / 2;
    return false;
}

std::optional<double> offsetSecondsFromTagLine(const QString& trimmedLine)
{
    const QRegularExpressionMatch match = tagPattern().match(trimmedLine);
    if (!match.hasMatch() || match.captured(1).toLower() != QLatin1String("offset"))
        return std::nullopt;
    const QString value = match.captured(2).trimmed();
    if (value.isEmpty())
        return std::nullopt;
    const auto milliseconds = strictInteger(value);
    if (!milliseconds)
        return std::nullopt;
    return double(*milliseconds) / 1000.0;
}

std::optional<TimedLyrics> parse(const QString& text)
{
    if (!isTimedLyrics(text))
        return std::nullopt;
    const QStringList lines = trimmedLines(text);
    const double offset = offsetOf(lines);

    TimedLyrics lyrics;
    for (const QString& line : lines) {
        if (isTagLine(line))
            continue;
        const QRegularExpressionMatch match = timeLinePattern().match(line);
        // Clamping at 0 keeps a negative offset from producing -1, which marks an untimed line: a
        // stamp of 1 s with an offset of -2 s becomes 0, not -1.
        if (match.hasMatch())
            lyrics.lines.push_back({std::clamp(stampSeconds(match) + offset, 0.0, kLatestReadableSeconds),
                                    match.captured(4).trimmed()});
        else
            lyrics.lines.push_back({-1, line});
    }
    // Untimed lines move to the front; the stable sort keeps text order among them and among equal
    // times.
    std::stable_sort(lyrics.lines.begin(), lyrics.lines.end(), [](const TimedLyric& a, const TimedLyric& b) {
        const bool aUntimed = a.time == -1;
        const bool bUntimed = b.time == -1;
        if (aUntimed || bUntimed)
            return aUntimed && !bUntimed;
        return a.time < b.time;
    });
    return lyrics;
}

QString lrcText(const TimedLyrics& lyrics)
{
    QStringList output;
    output.reserve(qsizetype(lyrics.lines.size()) + 1);
    bool stamped = false;
    for (const TimedLyric& line : lyrics.lines) {
        // Rounding to whole hundredths before splitting lets the carry reach the minutes: 59.996
        // becomes 6000 and prints as "[01:00.00]".
        const double hundredthsValue = std::round(line.time * 100.0);
        // The negated comparisons also catch NaN, for which both comparisons are false; the size
        // limit keeps the cast to qint64 in range.
        if (!(line.time >= 0) || !(hundredthsValue <= kMaximumHundredths)) {
            output.append(line.text);
            continue;
        }
        stamped = true;
        const auto hundredths = qint64(hundredthsValue);
        const qint64 wholeSeconds = hundredths / 100;
        // The lyric is appended after the arg calls so that a "%1" in it isn't taken for a
        // placeholder.
        output.append(QStringLiteral("[%1:%2.%3]")
                          .arg(wholeSeconds / 60, 2, 10, QLatin1Char('0'))
                          .arg(wholeSeconds % 60, 2, 10, QLatin1Char('0'))
                          .arg(hundredths % 100, 2, 10, QLatin1Char('0'))
                      + line.text);
    }
    QString text = output.join(u'\n');
    // Tag lines are not kept, and without one many untimed lines would make the text read as plain;
    // a neutral tag keeps it timed.
    if (stamped && !isTimedLyrics(text))
        text.prepend(QStringLiteral("[offset:0]\n"));
    return text;
}

} // namespace Tolva::LyricsParser
