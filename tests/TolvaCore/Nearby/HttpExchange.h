#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QTcpSocket>

// A raw HTTP/1.1 client for tests of the file server: one request, one connection, read to the close.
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

// One request over a fresh loopback connection; reads until the server closes. Any thread.
inline Response exchange(quint16 port, const QByteArray& request, int sendPieces = 1)
{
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
