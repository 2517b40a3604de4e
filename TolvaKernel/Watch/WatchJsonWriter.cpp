/*
 * Appends JSON tokens to one byte buffer and places the commas from two flags instead of a stack
 * of open containers. Each key, value and opening bracket goes through separate() first. In
 * {"a":1,"b":2} the brace sets first_, "a" clears it, 1 uses up afterKey_, and "b" gets the comma.
 * The calls must be well nested, as nothing here checks them.
 */
#include "TolvaKernel/Watch/WatchJsonWriter.h"

#include <QLocale>

#include <cmath>

namespace Tolva {

void WatchJsonWriter::separate()
{
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!first_)
        bytes_.append(',');
    first_ = false;
}

void WatchJsonWriter::open(char bracket)
{
    separate();
    bytes_.append(bracket);
    first_ = true;
}

void WatchJsonWriter::close(char bracket)
{
    bytes_.append(bracket);
    // The closed container is itself an item of its parent, so whatever follows needs a comma.
    first_ = false;
}

void WatchJsonWriter::key(const char* name)
{
    separate();
    bytes_.append('"');
    // The name is written unescaped, so it must hold no quotes, backslashes or control characters.
    bytes_.append(name);
    bytes_.append("\":");
    afterKey_ = true;
}

void WatchJsonWriter::value(const QString& text)
{
    separate();
    static constexpr char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    bytes_.append('"');
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            bytes_.append('\\');
            bytes_.append(c);
        } else if (byte < 0x20) {
            switch (c) {
            case '\n': bytes_.append("\\n"); break;
            case '\r': bytes_.append("\\r"); break;
            case '\t': bytes_.append("\\t"); break;
            case '\b': bytes_.append("\\b"); break;
            case '\f': bytes_.append("\\f"); break;
            default:
                bytes_.append("\\u00");
                bytes_.append(hex[byte >> 4]);
                bytes_.append(hex[byte & 0xF]);
            }
        } else {
            bytes_.append(c);
        }
    }
    bytes_.append('"');
}

void WatchJsonWriter::value(qint64 number)
{
    separate();
    bytes_.append(QByteArray::number(number));
}

void WatchJsonWriter::value(double number)
{
    separate();
    constexpr double exactLimit = 9007199254740992.0;
    // 3.0 is written as 3. The bound also keeps the cast to qint64 in range.
    if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < exactLimit)
        bytes_.append(QByteArray::number(static_cast<qint64>(number)));
    else
        bytes_.append(QByteArray::number(std::isfinite(number) ? number : 0.0, 'g', QLocale::FloatingPointShortest));
}

void WatchJsonWriter::value(bool flag)
{
    separate();
    bytes_.append(flag ? "true" : "false");
}

} // namespace Tolva
