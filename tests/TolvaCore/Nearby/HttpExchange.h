#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QTcpSocket>

// A raw HTTP/1.1 client for tests of the file server: one request, one connection, read to the close.
// `KeptConnection` reads answers one after another from a connection kept open.
namespace TestSupport {

struct Response {
    int status = 0;
    QHash<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
    bool complete = false; // the connection closed after the head and Content-Length bytes
};

inline Response parse(const QByteArray& raw)
{
    Response response;
    const qsizetype end = raw.indexOf("\r\n\r\n");
    if (end < 0)
        return response;
    const QList<QByteArray> lines = raw.left(end).split('\n');
    response.status = lines[0].split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        response.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    response.body = raw.mid(end + 4);
    response.complete = response.headers.value("content-length").toLongLong() == response.body.size();
    return response;
}

// The request asking the server to close the connection after its answer (after its first line).
inline QByteArray closing(const QByteArray& request)
{
    const qsizetype lineEnd = request.indexOf("\r\n");
    if (lineEnd < 0)
        return request;
    return request.left(lineEnd + 2) + "Connection: close\r\n" + request.mid(lineEnd + 2);
}

// One request over a fresh loopback connection, asking for it to close after the answer; reads until
// the server closes. Any thread.
inline Response exchange(quint16 port, const QByteArray& plainRequest, int sendPieces = 1)
{
    const QByteArray request = closing(plainRequest);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return {};
    const qsizetype piece = request.size() / sendPieces + 1;
    for (qsizetype at = 0; at < request.size(); at += piece) {
        socket.write(request.mid(at, piece));
        socket.waitForBytesWritten(5000);
    }
    QByteArray raw;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
        raw += socket.readAll();
    raw += socket.readAll();
    return parse(raw);
}

} // namespace TestSupport

namespace TestSupport {

// Answers read one at a time from one connection, each by its Content-Length. Any thread.
class KeptConnection {
public:
    explicit KeptConnection(quint16 port)
    {
        socket_.connectToHost(QHostAddress::LocalHost, port);
        socket_.waitForConnected(5000);
    }

    bool connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    void send(const QByteArray& bytes)
    {
        socket_.write(bytes);
        socket_.waitForBytesWritten(5000);
    }
    // The next whole answer, or an incomplete one when the connection ended or went silent first.
    Response next(int waitMs = 5000)
    {
        for (;;) {
            const qsizetype end = buffer_.indexOf("\r\n\r\n");
            if (end >= 0) {
                const Response head = parse(buffer_.left(end + 4));
                const qsizetype whole = end + 4 + head.headers.value("content-length").toLongLong();
                if (buffer_.size() >= whole) {
                    Response response = parse(buffer_.left(whole));
                    buffer_.remove(0, whole);
                    return response;
                }
            }
            if (!readMore(waitMs))
                return parse(std::exchange(buffer_, {}));
        }
    }
    // Whether the server closes the connection within `waitMs`, with nothing more sent; what arrived
    // before the close stays unread in `left()`.
    bool closedWithin(int waitMs)
    {
        while (readMore(waitMs)) {
        }
        return socket_.state() != QAbstractSocket::ConnectedState;
    }
    const QByteArray& left() const { return buffer_; }

private:
    bool readMore(int waitMs)
    {
        if (socket_.bytesAvailable() == 0 &&
            (socket_.state() != QAbstractSocket::ConnectedState || !socket_.waitForReadyRead(waitMs))) {
            buffer_ += socket_.readAll();
            return false;
        }
        buffer_ += socket_.readAll();
        return true;
    }

    QTcpSocket socket_;
    QByteArray buffer_;
};

} // namespace TestSupport
