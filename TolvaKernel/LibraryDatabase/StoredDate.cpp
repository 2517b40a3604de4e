/*
 * Turns instants into the fixed-width UTC text the library database keeps, and reads that text
 * back. Writing converts to UTC first; reading checks the length, then the separators, then the
 * digits, and only then asks Qt whether the day and time exist. The two QString and optional
 * overloads pass their work to the others.
 */
#include "TolvaKernel/LibraryDatabase/StoredDate.h"


#include <cstdio>

namespace Tolva::StoredDate {

namespace {

bool readDigits(const char* text, std::size_t count, int& value)
{
    value = 0;
    for (std::size_t index = 0; index < count; ++index) {
        const char c = text[index];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

} // namespace

QString text(const QDateTime& date)
{
    const QDateTime utc = date.toUTC();
    const QDate day = utc.date();
    const QTime time = utc.time();
    char buffer[48];
    // Zero padding keeps the columns fixed, so text order is time order: 7:08:09.045 UTC on 5
    // March 2024 becomes "2024-03-05 07:08:09.045", 23 characters.
    const int length = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", day.year(),
                                     day.month(), day.day(), time.hour(), time.minute(), time.second(), time.msec());
    return QString::fromLatin1(buffer, length);
}

std::optional<QString> text(const std::optional<QDateTime>& date)
{
    if (!date || !date->isValid())
        return std::nullopt;
    return text(*date);
}

std::optional<QDateTime> parse(const char* utf8, std::size_t length)
{
    // yyyy-MM-dd HH:mm:ss[.SSS]
    if (length != 19 && length != 23)
        return std::nullopt;
    int year, month, day, hour, minute, second, millisecond = 0;
    // The length check above must come first, as it keeps these fixed offsets within the text.
    const bool shape = utf8[4] == '-' && utf8[7] == '-' && (utf8[10] == ' ' || utf8[10] == 'T') && utf8[13] == ':' &&
                       utf8[16] == ':' && (length == 19 || utf8[19] == '.');
    if (!shape || !readDigits(utf8, 4, year) || !readDigits(utf8 + 5, 2, month) || !readDigits(utf8 + 8, 2, day) ||
        !readDigits(utf8 + 11, 2, hour) || !readDigits(utf8 + 14, 2, minute) || !readDigits(utf8 + 17, 2, second) ||
        (length == 23 && !readDigits(utf8 + 20, 3, millisecond)))
        return std::nullopt;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, millisecond);
    // Digits alone can spell "2023-02-30", which is turned away here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

std::optional<QDateTime> parse(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return parse(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

} // namespace Tolva::StoredDate
