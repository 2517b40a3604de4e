/*
 * Builds and parses the frames that cross the watch link's socket. header() lays down the bytes
 * that take() reads back, so a change to the layout has to be made in both.
 */
#include "WatchTransfer/Link/WatchLinkFrames.h"

#include <QtEndian>

namespace Tolva::WatchLinkFrames {

namespace {

bool isKnown(quint8 type)
{
    return type >= quint8(Type::hello) && type <= quint8(Type::refuse);
}

} // namespace

QByteArray header(Type type, quint64 sequence, qsizetype bodySize)
{
    QByteArray frame(headerSize, Qt::Uninitialized);
    // The length leaves out its own four bytes: a 5-byte body gives 1 + 8 + 5 = 14, and the whole
    // frame is 18 bytes.
    qToBigEndian<quint32>(quint32(1 + 8 + bodySize), frame.data());
    frame[4] = char(type);
    qToBigEndian<quint64>(sequence, frame.data() + 5);
    return frame;
}

QByteArray encode(Type type, quint64 sequence, QByteArrayView body)
{
    QByteArray frame = header(type, sequence, body.size());
    frame.append(body);
    return frame;
}

ReadResult take(QByteArrayView& buffer, Frame& frame)
{
    // The type byte is judged as soon as five bytes are there, without waiting for the rest of the
    // header.
    if (buffer.size() < headerSize)
        return buffer.size() >= 5 && !isKnown(quint8(buffer[4])) ? ReadResult::invalid : ReadResult::needMore;
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    // Checked before waiting for the body, so an oversized length is turned down at once. An empty
    // body gives the smallest length, 9.
    if (length < 9 || qsizetype(length) - 9 > maximumBody || !isKnown(quint8(buffer[4])))
        return ReadResult::invalid;
    if (buffer.size() < 4 + qsizetype(length))
        return ReadResult::needMore;
    frame.type = Type(quint8(buffer[4]));
    frame.sequence = qFromBigEndian<quint64>(buffer.constData() + 5);
    frame.body = buffer.sliced(headerSize, qsizetype(length) - 9);
    buffer = buffer.sliced(4 + qsizetype(length));
    return ReadResult::frame;
}

} // namespace Tolva::WatchLinkFrames
