#pragma once

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpSocket>

#include <functional>
#include <memory>

namespace Tolva::FileServer {

// Streams a span of a file into a socket after a response head. Once the head is out, the kernel copies
// the file into the socket itself (sendfile) as the socket has room, so no byte of the file passes
// through this process and memory stays flat whatever the span. `progressed` hears of every step,
// `finished` of the span's last byte handed to the kernel (the connection then carries on as its owner
// decides). Aborts the connection when the file cannot be read any more (it shrank or failed) or the
// socket fails. Lives on the server's thread.
class FileSender final : public QObject {
public:
    static constexpr qint64 chunkSize = 1024 * 1024;

    // The file is open; `first` and `length` lie inside it.
    FileSender(QTcpSocket* socket, std::unique_ptr<QFile> file, qint64 first, qint64 length,
               std::function<void()> progressed, std::function<void()> finished, QObject* parent);
    ~FileSender() override;

    void start(const QByteArray& head);

private:
    void headWritten();
    void send();
    void cut(const char* why);
    // Stops watching and closes the duplicate descriptor.
    void release();

    QPointer<QTcpSocket> socket_;
    std::unique_ptr<QFile> file_;
    std::function<void()> progressed_;
    std::function<void()> finished_;
    qint64 offset_ = 0;
    qint64 remaining_ = 0;
    // A duplicate of the socket's descriptor, watched for room apart from the socket's own watcher.
    int duplicate_ = -1;
    std::unique_ptr<QSocketNotifier> writable_; // on duplicate_, disabled before it is closed
};

} // namespace Tolva::FileServer
