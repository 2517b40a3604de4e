#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace Tolva::WatchLinkFrames {

// One frame on the watch link's socket: a 4-byte big-endian length of what follows, a type byte, an
// 8-byte big-endian sequence number, then the body.
enum class Type : quint8 {
    hello = 1,     // body: nothing; the first frame each end sends once active
    data = 2,      // body: the payload
    fileBegin = 3, // body: JSON {"name", "size", "metadata"}
    fileChunk = 4, // body: the next bytes of the file
    fileEnd = 5,   // body: nothing
    ack = 6,       // body: nothing; the frame of that sequence number was kept
    refuse = 7,    // body: nothing; the file of that sequence number could not be kept
};

// A frame as read: its body points into the bytes it was taken from, which must outlive it.
struct Frame {
    Type type = Type::hello;
    quint64 sequence = 0;
    QByteArrayView body;
};

// The largest body a frame may carry: far above a chunk or a live message, far below what would let a
// peer make the other end hold much memory.
constexpr qsizetype maximumBody = qsizetype(64) * 1024 * 1024;
constexpr qsizetype chunkSize = 1024 * 1024;
constexpr qsizetype headerSize = 4 + 1 + 8;

// The header of a frame whose body has `bodySize` bytes; the body follows it as it is.
QByteArray header(Type type, quint64 sequence, qsizetype bodySize);
QByteArray encode(Type type, quint64 sequence, QByteArrayView body = {});

enum class ReadResult { frame, needMore, invalid };
// Takes one whole frame from the front of `pending`, which then starts after it; invalid for an unknown
// type or a length past the limit.
ReadResult take(QByteArrayView& pending, Frame& frame);

} // namespace Tolva::WatchLinkFrames
