#pragma once

#include "TolvaKernel/Sync/SyncJson.h"

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

namespace Tolva {

// What a JSON text holds, told piece by piece in document order.
class JsonEvents {
public:
    virtual ~JsonEvents() = default;
    virtual void beginObject() = 0;
    virtual void endObject() = 0;
    virtual void beginArray() = 0;
    virtual void endArray() = 0;
    // A member's name as UTF-8 with its escapes resolved; the bytes live only during the call.
    virtual void key(QByteArrayView name) = 0;
    // A string, a number or a Boolean.
    virtual void value(SyncJsonValue&& value) = 0;
    virtual void null() = 0;
};

// Reads one JSON text (RFC 8259, UTF-8) handed over in pieces of any size, so that no whole document
// and no tree of it is ever held: only the token cut by a piece's end is kept until the next piece.
// Anything that is not JSON throws SyncDecodingError (wrongType), as does nesting deeper than
// depthLimit. One reader reads one text on one thread.
class JsonEventReader {
public:
    static constexpr std::size_t depthLimit = 1024;

    explicit JsonEventReader(JsonEvents& events) : events_(events) {}

    void feed(QByteArrayView bytes);
    // The text has ended: throws when it stopped inside a value or held no value at all.
    void finish();

private:
    enum class Expect : char { value, valueOrEnd, keyOrEnd, key, colon, commaOrEnd, done };
    // How far a token cut by a piece's end was already scanned, so a long one is not scanned again.
    struct Scan {
        qsizetype resumeAt = 0;
        bool escaped = false;
        bool nonAscii = false;
    };

    // Reads whole tokens from data; answers how many bytes were used. Unless final, a token that may
    // go on past size is left for the next piece.
    qsizetype parse(const char* data, qsizetype size, bool final);
    // Each answers the offset after the token, or -1 when the token may go on past size.
    qsizetype string(const char* data, qsizetype start, qsizetype size, bool isKey);
    qsizetype number(const char* data, qsizetype start, qsizetype size, bool final);
    qsizetype literal(const char* data, qsizetype start, qsizetype size);
    void open(char bracket);
    void close(char bracket);
    void afterValue();
    [[noreturn]] void fail(const char* what) const;

    JsonEvents& events_;
    std::vector<char> stack_;
    Expect expect_ = Expect::value;
    QByteArray pending_;
    Scan scan_;
    QByteArray keyBytes_;
};

} // namespace Tolva
