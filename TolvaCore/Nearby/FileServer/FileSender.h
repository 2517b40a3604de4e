#pragma once

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>

namespace Tolva::FileServer {

// Streams a span of a file into a socket after a response head: a chunk is read only when the socket
// has less than one chunk waiting, so memory stays flat whatever the span. Closes the connection at the
// end, or aborts it when the file cannot be read any more. Lives on the server's thread.
class FileSender final : public QObject {
public:
    static constexpr qint64 chunkSize = 1024 * 1024;

    // The file is open; `first` and `length` lie inside it.
    FileSender(QTcpSocket* socket, std::unique_ptr<QFile> file, qint64 first, qint64 length, QObject* parent);

    void start(const QByteArray& head);

private:
    void pump();

    QPointer<QTcpSocket> socket_;
    std::unique_ptr<QFile> file_;
    qint64 first_ = 0;
    qint64 remaining_ = 0;
};

} // namespace Tolva::FileServer
