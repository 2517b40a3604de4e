// The streaming JSON reader tells the same events however the text is cut, and refuses what is not JSON.
#include "TolvaKernel/Sync/JsonEventReader.h"

#include <gtest/gtest.h>

using namespace Tolva;

namespace {

// Writes every event down as a short word, so two readings can be compared.
class Transcript final : public JsonEvents {
public:
    QString text;

    void beginObject() override { text += u'{'; }
    void endObject() override { text += u'}'; }
    void beginArray() override { text += u'['; }
    void endArray() override { text += u']'; }
    void key(QByteArrayView name) override { text += u'<' + QString::fromUtf8(name) + u'>'; }
    // Strings are written without escaping, so a quote inside the text shows up bare in the
    // transcript.
    void value(SyncJsonValue&& value) override
    {
        switch (value.kind) {
        case SyncJsonValue::Kind::string: text += u'"' + value.text + u'"'; break;
        // Seventeen significant digits tell any two different doubles apart, so a rounding
        // difference between two readings would show.
        case SyncJsonValue::Kind::number: text += u'#' + QString::number(value.number, 'g', 17); break;
        case SyncJsonValue::Kind::boolean: text += value.flag ? u"T" : u"F"; break;
        case SyncJsonValue::Kind::other: text += u'?'; break;
        }
    }
    void null() override { text += u'~'; }
};

// The transcript of a text handed over in pieces of `piece` bytes (all at once for 0).
QString read(QByteArrayView json, qsizetype piece)
{
    Transcript transcript;
    JsonEventReader reader(transcript);
    if (piece == 0) {
        reader.feed(json);
    } else {
        // The last piece may be shorter: ten bytes in pieces of three are fed as 3, 3, 3 and 1.
        for (qsizetype at = 0; at < json.size(); at += piece)
            reader.feed(json.sliced(at, std::min(piece, json.size() - at)));
    }
    // Some texts can only be judged at their end. A bare number might go on in the next piece, and
    // "{" or "nul" are wrong only because nothing follows, so finish has to come after the last
    // feed.
    reader.finish();
    return transcript.text;
}

struct Reading {
    const char* json;
    const char16_t* events;
};

TEST(JsonEventReaderTest, TellsTheSameEventsHoweverTheTextIsCut)
{
    // Escapes accept hex digits in either case, a surrogate pair becomes one character, and a byte
    // order mark inside a string is kept. The twenty-digit integer does not fit a double exactly
    // and comes out rounded.
    const Reading readings[] = {
        {R"({"a":[1,-0.5,2e3,0],"b":{"c":true,"d":false,"e":null},"f":{}, "g" : [ ] })",
         u"{<a>[#1#-0.5#2000#0]<b>{<c>T<d>F<e>~}<f>{}<g>[]}"},
        {R"(["tab\tquote\"slash\/back\\", "\u00e9t\u00C9", "\ud83d\ude00", "é ♫"])",
         u"[" u"\"tab\tquote\"slash/back\\\"" u"\"\u00e9t\u00c9\"" u"\"\U0001F600\"" u"\"é ♫\"" u"]"},
        {"\"\xef\xbb\xbfmark\"", u"\"\ufeffmark\""},
        {"12345678901234567890", u"#1.2345678901234567e+19"},
        {"1e-400", u"#0"},
        {R"({"k\u00e9y":"x","":""})", u"{<k\u00e9y>\"x\"<>\"\"}"},
        {" \r\n\ttrue \n", u"T"},
    };
    for (const auto& [json, events] : readings) {
        const QString expected = QString::fromUtf16(events);
        // One-byte pieces cut through literals, numbers, escapes and multi-byte UTF-8 characters,
        // so the reader has to carry its state over from one feed to the next.
        for (qsizetype piece : {0, 1, 2, 3, 7})
            EXPECT_EQ(read(json, piece), expected) << json << " in pieces of " << piece;
    }
}

TEST(JsonEventReaderTest, RefusesWhatIsNotJsonWhereverTheTextIsCut)
{
    // The brackets are balanced, so being one level too deep is the only thing wrong here.
    const QByteArray deep = QByteArray(JsonEventReader::depthLimit + 1, '[') + QByteArray(JsonEventReader::depthLimit + 1, ']');
    // Besides broken structure, numbers and literals, this covers a raw line break in a string and
    // invalid UTF-8: a stray byte, a character cut short and an encoded surrogate.
    const QByteArray refused[] = {
        "", "   ", "{", "[1,]", "[1 2]", R"({"a"})", R"({"a":1,})", R"({"a" 1})", "{1:2}", "]", "[1]]", "[1] 2", "{} {}",
        "01", "1.", "-", ".5", "+1", "1e", "1e999", "tru", "nul", "nulll", "True", "\"abc", R"("\x")", R"("\u12G4")",
        R"("\u12")", "\"a\nb\"", "\"\xff\"", "\"\xc3\"", "\"\xed\xa0\x80\"", "'a'", deep,
    };
    for (const QByteArray& json : refused) {
        // The error may come from feed or from finish, depending on the text; read passes on
        // either.
        for (qsizetype piece : {0, 1, 3})
            EXPECT_THROW(read(json, piece), SyncDecodingError) << json.toStdString() << " in pieces of " << piece;
    }
    // Nesting right at the limit is still accepted.
    const QByteArray deepest = QByteArray(JsonEventReader::depthLimit, '[') + QByteArray(JsonEventReader::depthLimit, ']');
    EXPECT_NO_THROW(read(deepest, 0));
}

// A number too small to tell from zero reads as zero however it is written; only one too large to hold
// is refused.
TEST(JsonEventReaderTest, ANumberTooSmallToHoldReadsAsZeroWithOrWithoutExponent)
{
    // With 330 zeros after the point, a final 1 means 1e-331, below the smallest double of about
    // 4.9e-324.
    const QByteArray zeros(330, '0');
    // Digits and exponent have to be weighed together: 1e-331 times 1e331 is 1, and so is 1e330
    // times 1e-330, although one half of each is out of range alone. An exponent too long for an
    // integer type still reads as zero when it is negative.
    const std::pair<QByteArray, const char16_t*> readings[] = {
        {"0." + zeros + "1", u"#0"},
        {"-0." + zeros + "1", u"#0"},
        {"[0." + zeros + "1,2]", u"[#0#2]"},
        {"0." + zeros + "1e5", u"#0"},
        {"1" + zeros + "e-700", u"#0"},
        {"0." + zeros + "1e331", u"#1"},
        {"1" + zeros + "e-330", u"#1"},
        {"1e-99999999999999999999999", u"#0"},
    };
    for (const auto& [json, events] : readings) {
        for (qsizetype piece : {0, 1, 7})
            EXPECT_EQ(read(json, piece), QString::fromUtf16(events)) << json.toStdString() << " in pieces of " << piece;
    }
    // These are too large in either notation: 1e330 written out in digits, and 1e-331 times 1e700,
    // which is 1e369, against a largest double of about 1.8e308.
    for (const QByteArray& json : {QByteArray("1" + zeros), "0." + zeros + "1e700", QByteArray("1e99999999999999999999999"),
                                   QByteArray("-1e400")}) {
        for (qsizetype piece : {0, 3})
            EXPECT_THROW(read(json, piece), SyncDecodingError) << json.toStdString() << " in pieces of " << piece;
    }
}

TEST(JsonEventReaderTest, AStringLongerThanManyPiecesComesWhole)
{
    // A backslash falls at the end of many one-byte and odd-sized pieces.
    QByteArray json = "[\"";
    QString expected;
    // Each round adds six bytes that decode to four characters. As five does not divide six, the
    // cuts of five-byte pieces move through every position of the pattern.
    for (int index = 0; index < 20'000; ++index) {
        json += "ab\\\"\xc3\xa9";
        expected += u"ab\"\u00e9";
    }
    json += "\",123456]";
    // The string must arrive as a single value event; if it came in parts, extra quotes would
    // appear in the transcript.
    for (qsizetype piece : {1, 5, 4096})
        EXPECT_EQ(read(json, piece), QStringLiteral("[\"") + expected + QStringLiteral("\"#123456]")) << piece;
}

} // namespace
