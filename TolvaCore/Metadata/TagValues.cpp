/*
 * Reads numbers, gains and dates out of tag texts, and answers none for text that does not fit.
 * The strict parsers integer and parseFloat sit at the bottom, and the tag readers trim or split
 * their text before calling them. Gains from ReplayGain, R128 and Sound Check tags are all brought
 * to one scale and pass through clampedGain last. No state is shared apart from a locale and a
 * date pattern, each built on first use and then kept.
 */
#include "TolvaCore/Metadata/TagValues.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace Tolva::TagValues {

namespace {

// Parsing with an explicit C locale keeps the dot as decimal separator whatever locale the process
// runs in. The object is created once and kept for the life of the process.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// strtof and strtod skip leading white space by themselves, so it has to be refused before they
// are called.
bool beginsWithSpace(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return false;
    const char first = bytes.front();
    return first == ' ' || first == '\t' || first == '\n' || first == '\r' || first == '\v' || first == '\f';
}

template <typename Float, typename Parse>
std::optional<Float> parseFloat(QStringView text, Parse parse)
{
    const QByteArray bytes = text.toUtf8();
    // An embedded NUL would end the C text early and make a prefix count as the whole.
    if (bytes.isEmpty() || beginsWithSpace(bytes) || bytes.contains('\0'))
        return std::nullopt;
    char* end = nullptr;
    const Float value = parse(bytes.constData(), &end, cLocale());
    // The parser must have stopped exactly at the end, so "6.5 dB" gives none here. Overflow comes
    // back as infinity and "nan" as NaN, and the finite test turns both away.
    if (end != bytes.constData() + bytes.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<QString> textEntry(const QVariantMap& tags, const QString& key)
{
    const auto found = tags.constFind(key);
    // An entry of another type, such as a number or a list, counts as absent and is not converted.
    if (found == tags.constEnd() || found->typeId() != QMetaType::QString)
        return std::nullopt;
    return found->toString();
}

} // namespace

std::optional<qint64> integer(QStringView text)
{
    qsizetype at = 0;
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        at = 1;
    }
    if (at == text.size())
        return std::nullopt;
    // Accumulate negatively so that the lowest value fits.
    qint64 value = 0;
    for (; at < text.size(); ++at) {
        const char16_t c = text[at].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Tests whether value * 10 - digit would fall below the minimum, before computing it. With
        // value at -922337203685477580, a digit 8 lands exactly on the minimum and passes, while a
        // 9 is refused.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart, so "9223372036854775808" without a minus gives
        // none instead of overflowing on negation.
        if (value == std::numeric_limits<qint64>::min())
            return std::nullopt;
        value = -value;
    }
    return value;
}

std::optional<float> float32(QStringView text)
{
    return parseFloat<float>(text, strtof_l);
}

std::optional<double> float64(QStringView text)
{
    return parseFloat<double>(text, strtod_l);
}

std::optional<float> clampedGain(float gainDb)
{
    // Tested before clamping, which would turn an infinity into a plausible bound and let NaN
    // through.
    if (!std::isfinite(gainDb))
        return std::nullopt;
    return std::clamp(gainDb, lowestGainDb, highestGainDb);
}

NumberAndTotal numberAndTotal(const QString& text)
{
    // Splitting yields at least one piece even for empty text, so at(0) exists. Pieces are not
    // trimmed, and a third one is ignored: "5/" gives 5 with noNumber as total, "5/12/3" gives 5
    // of 12.
    const QStringList pieces = text.split(QLatin1Char('/'));
    NumberAndTotal result;
    result.number = integer(pieces.at(0)).value_or(noNumber);
    if (pieces.size() >= 2)
        result.total = integer(pieces.at(1)).value_or(noNumber);
    return result;
}

namespace {
// Q7.8 fixed point: a whole number of 1/256 dB within 16 bits.
ReplayGain r128Gain(const QVariantMap& tags)
{
    const std::optional<QString> text = textEntry(tags, QStringLiteral("R128_TRACK_GAIN"));
    if (!text)
        return {};
    ReplayGain result;
    result.present = true;
    const std::optional<qint64> q78 = integer(text->trimmed());
    // "-512" is -2 dB on the R128 scale and becomes 3 dB after the 5 dB shift. A number outside 16
    // bits leaves the gain empty while present stays true.
    if (q78 && *q78 >= -32768 && *q78 <= 32767)
        result.gainDb = clampedGain(static_cast<float>(*q78) / 256.0f + (replayGainLoudness - r128Loudness));
    return result;
}
} // namespace

QVariantMap replayGainTags(float loudness, float peak)
{
    // A song measured at -10.5 LUFS gets "-7.50 dB".
    return {{QStringLiteral("REPLAYGAIN_TRACK_GAIN"),
             QString::asprintf("%.2f dB", static_cast<double>(replayGainLoudness - loudness))},
            {QStringLiteral("REPLAYGAIN_TRACK_PEAK"), QString::asprintf("%.6f", static_cast<double>(peak))}};
}

ReplayGain replayGain(const QVariantMap& tags)
{
    // The first text found decides, even if it cannot be read: the result is then present without
    // a gain, and the later tags are not tried.
    std::optional<QString> chosen = textEntry(tags, QStringLiteral("REPLAYGAIN_TRACK_GAIN"));
    if (!chosen)
        chosen = textEntry(tags, QStringLiteral("REPLAYGAIN_ALBUM_GAIN"));
    if (!chosen)
        return r128Gain(tags);
    ReplayGain result;
    result.present = true;
    // Lowercasing first lets one removal cover "dB", "DB" and "db"; "-6.50 dB" is left as "-6.50".
    std::optional<float> gain = float32(chosen->toLower().remove(QStringLiteral("db")).trimmed());
    if (gain) {
        // The peak limits what playback boosts, which is the gain and the player's 4 dB.
        float played = playbackGain(*gain);
        if (const std::optional<QString> peakText = textEntry(tags, QStringLiteral("REPLAYGAIN_TRACK_PEAK"))) {
            const std::optional<float> peak = float32(peakText->trimmed());
            // Only a boost is limited, and never below 0 dB as played. A stored gain of 6 plays at
            // 10 dB: a peak of 0.5 holds that to about 5.01, stored as 1.01, and a peak of 1.0
            // holds it to 0, stored as -4.
            if (peak && *peak > 0.0f && played > 0.0f) {
                // For a peak this near zero the formula would allow about 99 dB or more, so the
                // boost is dropped altogether.
                if (*peak <= 0.00001f)
                    played = 0.0f;
                else
                    played = std::min(played, std::max(0.0f, 20.0f * std::log10(0.89f / *peak)));
            }
        }
        // A gain the peak did not limit is kept exactly as read, since adding and subtracting the
        // 4 dB could change its last float digits.
        gain = clampedGain(played == playbackGain(*gain) ? *gain : storedGain(played));
    }
    result.gainDb = gain;
    return result;
}

namespace {

// One word of a Sound Check value: eight hex digits at most, an optional sign.
std::optional<quint32> soundCheckWord(QStringView word)
{
    bool negative = false;
    if (!word.isEmpty() && (word.front() == u'+' || word.front() == u'-')) {
        negative = word.front() == u'-';
        word = word.mid(1);
    }
    // Eight hex digits fill 32 bits exactly, so the accumulation below cannot overflow.
    if (word.isEmpty() || word.size() > 8)
        return std::nullopt;
    quint32 value = 0;
    for (const QChar c : word) {
        const int digit = c >= u'0' && c <= u'9'   ? c.unicode() - u'0'
                          : c >= u'a' && c <= u'f' ? c.unicode() - u'a' + 10
                          : c >= u'A' && c <= u'F' ? c.unicode() - u'A' + 10
                                                   : -1;
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + static_cast<quint32>(digit);
    }
    // A negative number reads as its 32-bit two's complement, as strtoul gives it.
    return negative ? 0u - value : value;
}

} // namespace

std::optional<float> soundCheckGain(const QString& text)
{
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 2)
        return std::nullopt;
    const std::optional<quint32> left = soundCheckWord(words.at(0));
    if (!left)
        return std::nullopt;
    // The first two words are the two channels' energy ratios against 1000: the louder one decides, and a
    // ratio of energies is ten, not twenty, times its logarithm in decibels. Only the first must read: a
    // second that does not (other programs write odd comments) leaves the first to decide alone, and
    // the words after them are never read.
    const quint32 value = std::max(*left, soundCheckWord(words.at(1)).value_or(0u));
    // Zero would divide by zero below and has no level to derive a gain from.
    if (value == 0)
        return std::nullopt;
    // "000001F4 000003E8" holds 500 and 1000; the larger gives 0 dB, whereas 500 in both words
    // would give about 3.01 dB.
    return clampedGain(10.0f * std::log10(1000.0f / static_cast<float>(value)));
}

std::optional<QDateTime> releaseDate(QStringView text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})-(\\d{2})(?:-(\\d{2})(?:[T ](\\d{2}):(\\d{2})(?::(\\d{2}))?(Z|[+-]\\d{2}(?::?\\d{2})?)?)?)?$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // A part the text leaves out takes the given default, so "2001-05" becomes the first of May at
    // midnight.
    const auto number = [&match](int group, int absent) {
        return match.hasCaptured(group) ? match.capturedView(group).toInt() : absent;
    };
    const QDate day(number(1, 0), number(2, 0), number(3, 1));
    const QTime time(number(4, 0), number(5, 0), number(6, 0));
    // The pattern checks digits only; this is where 2001-02-30 or an hour of 25 is turned away.
    if (!day.isValid() || !time.isValid() || day.year() < 1)
        return std::nullopt;
    if (!match.hasCaptured(7))
        return QDateTime(day, time, Qt::LocalTime).toUTC();
    const QStringView zone = match.capturedView(7);
    int offset = 0;
    if (zone != u"Z") {
        // Without the colon "+01:00" and "+0100" read alike, and for "+01" the missing minutes
        // convert to 0.
        const QString digits = zone.mid(1).toString().remove(QLatin1Char(':'));
        const int hours = digits.left(2).toInt();
        const int minutes = digits.mid(2, 2).toInt();
        if (hours > 14 || minutes > 59)
            return std::nullopt;
        // Seconds east of UTC: "-0530" gives -19800.
        offset = (hours * 3600 + minutes * 60) * (zone.front() == u'-' ? -1 : 1);
    }
    return QDateTime(day, time, QTimeZone(offset)).toUTC();
}

} // namespace Tolva::TagValues
