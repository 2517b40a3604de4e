#pragma once

#include <QByteArray>
#include <QString>

namespace Tolva {

// Compact JSON written straight into bytes, for messages that hold a hundred thousand records: the caller
// names the keys of each object in ascending order, so the output is the sorted-key form without a
// document being built first. Numbers: whole values below 2^53 as integers, others in the shortest form
// that reads back the same; the caller writes only finite ones.
// No thread rule: a writer holds no shared state, one owner writes it on its own thread.
class WatchJsonWriter {
public:
    QByteArray& bytes() { return bytes_; }

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }
    // Before each value of an object.
    void key(const char* name);

    void value(const QString& text);
    void value(qint64 number);
    void value(double number);
    void value(bool flag);

private:
    void separate();
    void open(char bracket);
    void close(char bracket);

    QByteArray bytes_;
    bool first_ = true;
    bool afterKey_ = false;
};

} // namespace Tolva
