/*
 * Turns a request's range value and the file size into the span of bytes to send, or into the
 * reason why none can be sent. chooseByteRange separates the suffix form from the form with a
 * first byte, reads the numbers with parseUnsigned and cuts the end down to the file's last byte.
 */
#include "TolvaCore/Nearby/FileServer/ByteRange.h"

#include <limits>

namespace Tolva::FileServer {

std::optional<quint64> parseUnsigned(QStringView text)
{
    if (text.startsWith(u'+'))
        text = text.mid(1);
    if (text.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const quint64 digit = c.unicode() - u'0';
        // Checked before multiplying, so a number past 64 bits gives none instead of wrapping
        // round.
        if (value > (std::numeric_limits<quint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

ByteRangeChoice chooseByteRange(const std::optional<QString>& rangeValue, quint64 fileSize)
{
    using Kind = ByteRangeChoice::Kind;
    static const QString prefix = QStringLiteral("bytes=");
    if (!rangeValue || !rangeValue->startsWith(prefix))
        return {};
    const QStringView spec = QStringView(*rangeValue).mid(prefix.size());
    const qsizetype dash = spec.indexOf(u'-');
    ByteRangeChoice choice{Kind::partial, 0, 0};
    if (dash == 0) {
        const std::optional<quint64> suffix = parseUnsigned(spec.mid(1));
        if (!suffix)
            return {Kind::invalid};
        // An empty file is ruled out before fileSize - 1 is computed, which would wrap to a huge
        // value.
        if (*suffix == 0 || fileSize == 0)
            return {Kind::outOfBounds};
        // For 1000 bytes, "bytes=-200" gives 800 to 999; a suffix longer than the file gives all
        // of it.
        choice.first = fileSize - std::min(*suffix, fileSize);
        choice.last = fileSize - 1;
        return choice;
    }
    const std::optional<quint64> first = parseUnsigned(dash < 0 ? spec : spec.left(dash));
    if (!first)
        return {Kind::invalid};
    // From here on the file has at least one byte and first lies inside it.
    if (fileSize == 0 || *first >= fileSize)
        return {Kind::outOfBounds};
    // A last piece that is missing or not a number (a list of ranges) runs to the end of the file.
    const std::optional<quint64> last = dash < 0 ? std::nullopt : parseUnsigned(spec.mid(dash + 1));
    choice.first = *first;
    choice.last = last ? std::min(*last, fileSize - 1) : fileSize - 1;
    // A reversed range such as "bytes=5-2" ends here; length() relies on last not being below
    // first.
    if (choice.last < choice.first)
        return {Kind::outOfBounds};
    return choice;
}

} // namespace Tolva::FileServer
