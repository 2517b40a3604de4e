/*
 * Parses JSON with a state machine that reports each token to a JsonEvents receiver as soon as it
 * is whole. feed and finish hand bytes to parse, which picks the token reader by what the grammar
 * allows next and keeps the open brackets on a stack. A token cut by the end of a piece is held
 * over and offered again with the next one, while scan_ remembers how far it was searched. finish
 * must follow the last feed, because a number at the very end is settled only there. Faults leave
 * through fail as exceptions.
 */
#include "TolvaKernel/Sync/JsonEventReader.h"

#include <QStringDecoder>

#include <charconv>
#include <cstring>

namespace Tolva {

namespace {

bool isSpace(char byte)
{
    return byte == ' ' || byte == '\n' || byte == '\r' || byte == '\t';
}

bool isDigit(char byte)
{
    return byte >= '0' && byte <= '9';
}

bool isNumberByte(char byte)
{
    return isDigit(byte) || byte == '-' || byte == '+' || byte == '.' || byte == 'e' || byte == 'E';
}

// -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumber(QByteArrayView text)
{
    // Walks the grammar once; the text is a number only when the walk ends at its last byte. After
    // a leading 0 no more digits are taken, so "01" stops at offset 1 of 2 and is refused, as are
    // "1." and "-".
    qsizetype at = 0;
    const qsizetype size = text.size();
    const auto digits = [&] {
        const qsizetype from = at;
        while (at < size && isDigit(text[at]))
            ++at;
        return at > from;
    };
    if (at < size && text[at] == '-')
        ++at;
    if (at < size && text[at] == '0')
        ++at;
    else if (!digits())
        return false;
    if (at < size && text[at] == '.') {
        ++at;
        if (!digits())
            return false;
    }
    if (at < size && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < size && (text[at] == '+' || text[at] == '-'))
            ++at;
        if (!digits())
            return false;
    }
    return at == size;
}

// Whether a well-formed JSON number is below one in size (zero included): where its first significant
// digit stands from the decimal point, moved by its exponent.
bool belowOne(QByteArrayView text)
{
    const qsizetype mark = std::max(text.indexOf('e'), text.indexOf('E'));
    const QByteArrayView mantissa = mark < 0 ? text : text.first(mark);
    const qsizetype pointAt = mantissa.indexOf('.');
    const qsizetype point = pointAt < 0 ? mantissa.size() : pointAt;
    qsizetype first = 0;
    while (first < mantissa.size() && (mantissa[first] < '1' || mantissa[first] > '9'))
        ++first;
    if (first == mantissa.size())
        return true;
    // place is the power of ten of the first nonzero digit: 0 for "5", 1 for "12.5", -1 for "0.5".
    // Digits after the point need no extra -1, since the point itself takes a position. "0.001e2"
    // has point 1 and first 4, giving -3, then -1 with the exponent, so it is below one.
    qint64 place = first < point ? point - first - 1 : point - first;
    if (mark >= 0) {
        qsizetype at = mark + 1;
        const bool negative = text[at] == '-';
        if (text[at] == '-' || text[at] == '+')
            ++at;
        // Far beyond any double either way; held back so that it cannot overflow.
        constexpr qint64 far = qint64(1) << 40;
        qint64 exponent = 0;
        for (; at < text.size() && exponent < far; ++at)
            exponent = exponent * 10 + (text[at] - '0');
        place += negative ? -exponent : exponent;
    }
    return place < 0;
}

int hexDigit(char byte)
{
    if (isDigit(byte))
        return byte - '0';
    if (byte >= 'a' && byte <= 'f')
        return byte - 'a' + 10;
    if (byte >= 'A' && byte <= 'F')
        return byte - 'A' + 10;
    return -1;
}

} // namespace

void JsonEventReader::fail(const char* what) const
{
    throw SyncDecodingError(SyncDecodingErrorCode::wrongType,
                            QStringLiteral("The text is not JSON: %1").arg(QLatin1String(what)));
}

void JsonEventReader::feed(QByteArrayView bytes)
{
    // With nothing held over, the caller's bytes are parsed in place and only the unfinished tail
    // is copied.
    if (pending_.isEmpty()) {
        const qsizetype used = parse(bytes.data(), bytes.size(), false);
        pending_ = bytes.sliced(used).toByteArray();
        return;
    }
    pending_.append(bytes);
    // Views handed to the events may point into pending_, so the used bytes go only after parse
    // returns. The cut token then stands at offset 0, which is how string and number know it for a
    // resumed one.
    pending_.remove(0, parse(pending_.constData(), pending_.size(), false));
}

void JsonEventReader::finish()
{
    parse(pending_.constData(), pending_.size(), true);
    pending_.clear();
    // Catches an empty text, open brackets and a cut key, none of which parse refuses by itself at
    // the end.
    if (expect_ != Expect::done)
        fail("the text ends inside a value");
}

void JsonEventReader::open(char bracket)
{
    if (stack_.size() >= depthLimit)
        fail("nested too deeply");
    stack_.push_back(bracket);
    if (bracket == '{') {
        events_.beginObject();
        expect_ = Expect::keyOrEnd;
    } else {
        events_.beginArray();
        expect_ = Expect::valueOrEnd;
    }
}

void JsonEventReader::close(char bracket)
{
    // commaOrEnd lets either closing bracket through, so the match is checked here against the
    // stack: "[1}" fails.
    if (stack_.empty() || stack_.back() != (bracket == '}' ? '{' : '['))
        fail("a bracket closes nothing open");
    stack_.pop_back();
    if (bracket == '}')
        events_.endObject();
    else
        events_.endArray();
    afterValue();
}

void JsonEventReader::afterValue()
{
    expect_ = stack_.empty() ? Expect::done : Expect::commaOrEnd;
}

qsizetype JsonEventReader::parse(const char* data, qsizetype size, bool final)
{
    qsizetype at = 0;
    while (at < size) {
        const char byte = data[at];
        if (isSpace(byte)) {
            ++at;
            continue;
        }
        qsizetype end = at + 1;
        switch (expect_) {
        case Expect::done: fail("something follows the value");
        case Expect::colon:
            if (byte != ':')
                fail("a member's name is not followed by a colon");
            expect_ = Expect::value;
            break;
        case Expect::commaOrEnd:
            // A comma demands a further key or value, not one of the "OrEnd" states, which is what
            // refuses "[1,]" and "{"a":1,}".
            if (byte == ',')
                expect_ = stack_.back() == '{' ? Expect::key : Expect::value;
            else if (byte == '}' || byte == ']')
                close(byte);
            else
                fail("values are not separated by a comma");
            break;
        case Expect::keyOrEnd:
            if (byte == '}') {
                close(byte);
                break;
            }
            [[fallthrough]];
        case Expect::key:
            if (byte != '"')
                fail("a member's name is not a string");
            end = string(data, at, size, true);
            // A cut key leaves expect_ unchanged, so the next piece comes back to this case; on
            // the final call, finish sees that the value is not done.
            if (end < 0)
                return at;
            expect_ = Expect::colon;
            break;
        case Expect::valueOrEnd:
            if (byte == ']') {
                close(byte);
                break;
            }
            [[fallthrough]];
        case Expect::value:
            if (byte == '{' || byte == '[') {
                open(byte);
                break;
            }
            if (byte == '"')
                end = string(data, at, size, false);
            else if (byte == '-' || isDigit(byte))
                end = number(data, at, size, final);
            else if (byte == 't' || byte == 'f' || byte == 'n')
                end = literal(data, at, size);
            else
                fail("an unexpected character");
            if (end < 0) {
                if (final)
                    fail("the text ends inside a value");
                return at;
            }
            afterValue();
            break;
        }
        at = end;
    }
    return at;
}

qsizetype JsonEventReader::string(const char* data, qsizetype start, qsizetype size, bool isKey)
{
    // The first pass only looks for the closing quote, noting escapes and bytes beyond ASCII so
    // that plain strings can skip the costlier decoding below.
    const bool resuming = start == 0 && scan_.resumeAt > 0;
    qsizetype at = resuming ? scan_.resumeAt : start + 1;
    bool escaped = resuming && scan_.escaped;
    bool nonAscii = resuming && scan_.nonAscii;
    while (at < size) {
        const auto byte = static_cast<unsigned char>(data[at]);
        if (byte == '"')
            break;
        if (byte == '\\') {
            // A backslash at the very end may belong to an escaped quote, so the scan stops on it
            // and resumes there once its partner has come. Skipping both bytes keeps \" from
            // ending the string.
            if (at + 1 >= size)
                break;
            escaped = true;
            at += 2;
            continue;
        }
        if (byte < 0x20)
            fail("a control character inside a string");
        nonAscii = nonAscii || byte >= 0x80;
        ++at;
    }
    if (at >= size || data[at] != '"') {
        scan_ = {at - start, escaped, nonAscii};
        return -1;
    }
    scan_ = {};
    const QByteArrayView raw(data + start + 1, at - start - 1);
    const auto decoded = [this](QByteArrayView utf8) {
        // Stateless makes a UTF-8 sequence cut at the end an error instead of something to carry
        // over; ConvertInitialBom keeps a leading U+FEFF as a character of the string.
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        QString text = decoder.decode(utf8);
        if (decoder.hasError())
            fail("a string is not UTF-8");
        return text;
    };
    if (!escaped && isKey) {
        // The key is passed on as its raw bytes; decoding serves only to refuse bad UTF-8, and its
        // result is dropped.
        if (nonAscii)
            decoded(raw);
        events_.key(raw);
        return at + 1;
    }
    QString text;
    if (!escaped) {
        text = nonAscii ? decoded(raw) : QString::fromLatin1(raw);
    } else {
        text.reserve(raw.size());
        // run marks the start of the text not yet copied. Splitting at a backslash cannot cut a
        // character, since every byte of a multi-byte UTF-8 sequence is 0x80 or above.
        qsizetype run = 0;
        qsizetype index = 0;
        while (index < raw.size()) {
            if (raw[index] != '\\') {
                ++index;
                continue;
            }
            text.append(decoded(raw.sliced(run, index - run)));
            // The first pass stepped over each backslash together with the byte after it, so one
            // always follows here.
            const char kind = raw[index + 1];
            index += 2;
            switch (kind) {
            case '"': text.append(QLatin1Char('"')); break;
            case '\\': text.append(QLatin1Char('\\')); break;
            case '/': text.append(QLatin1Char('/')); break;
            case 'b': text.append(QLatin1Char('\b')); break;
            case 'f': text.append(QLatin1Char('\f')); break;
            case 'n': text.append(QLatin1Char('\n')); break;
            case 'r': text.append(QLatin1Char('\r')); break;
            case 't': text.append(QLatin1Char('\t')); break;
            case 'u': {
                if (index + 4 > raw.size())
                    fail("a short \\u escape");
                int unit = 0;
                for (qsizetype digit = index; digit < index + 4; ++digit) {
                    const int value = hexDigit(raw[digit]);
                    if (value < 0)
                        fail("a \\u escape without four hexadecimal digits");
                    unit = unit * 16 + value;
                }
                // Each escape gives one UTF-16 unit: a character beyond U+FFFF comes as two
                // escapes in a row, whose units join into a surrogate pair in text.
                text.append(QChar(static_cast<char16_t>(unit)));
                index += 4;
                break;
            }
            default: fail("an unknown escape");
            }
            run = index;
        }
        text.append(decoded(raw.sliced(run)));
    }
    if (isKey) {
        keyBytes_ = text.toUtf8();
        events_.key(keyBytes_);
    } else {
        events_.value({.kind = SyncJsonValue::Kind::string, .text = std::move(text)});
    }
    return at + 1;
}

qsizetype JsonEventReader::number(const char* data, qsizetype start, qsizetype size, bool final)
{
    qsizetype at = start == 0 && scan_.resumeAt > 0 ? scan_.resumeAt : start;
    while (at < size && isNumberByte(data[at]))
        ++at;
    // A number has no closing mark: "12" at the end of a piece may go on with "3", so it is
    // complete only before some other byte or on the final call.
    if (at == size && !final) {
        scan_ = {at - start, false, false};
        return -1;
    }
    scan_ = {};
    const QByteArrayView text(data + start, at - start);
    if (!isJsonNumber(text))
        fail("a malformed number");
    double number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error == std::errc::result_out_of_range) {
        // Too small to tell from zero reads as zero, however it is written ("1e-400", or 0.000…1 with
        // hundreds of zeros); too large to hold is refused.
        if (!belowOne(text))
            fail("a number too large to hold");
        number = 0;
    } else if (error != std::errc() || end != text.data() + text.size()) {
        fail("a malformed number");
    }
    events_.value({.kind = SyncJsonValue::Kind::number, .text = {}, .number = number});
    return at;
}

qsizetype JsonEventReader::literal(const char* data, qsizetype start, qsizetype size)
{
    const char byte = data[start];
    const char* word = byte == 't' ? "true" : byte == 'f' ? "false" : "null";
    const auto length = static_cast<qsizetype>(std::strlen(word));
    const qsizetype available = std::min(length, size - start);
    // Comparing just the bytes at hand refuses "tx" at once, while "tr" waits for the rest.
    if (std::memcmp(data + start, word, static_cast<std::size_t>(available)) != 0)
        fail("an unknown word");
    if (available < length)
        return -1;
    if (byte == 'n')
        events_.null();
    else
        events_.value({.kind = SyncJsonValue::Kind::boolean, .text = {}, .number = 0, .flag = byte == 't'});
    return start + length;
}

} // namespace Tolva
