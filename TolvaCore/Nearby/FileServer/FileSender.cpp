#include "TolvaCore/Nearby/FileServer/FileSender.h"

#include "TolvaCore/Nearby/FileServer/ServerSite.h"

#include "VeskKitCore/Logging/LogCategories.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Tolva::FileServer {
namespace {

constexpr qint64 sendfileTurn = 4 * FileSender::chunkSize;

// sendfile, unlike the socket's own writes, raises SIGPIPE when the client has gone, which would end
// the process: the signal is held on this thread while sending and one it raised is taken back.
class HeldBrokenPipe {
public:
    HeldBrokenPipe()
    {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
        sigset_t pending;
        sigpending(&pending);
        alreadyPending_ = sigismember(&pending, SIGPIPE) == 1;
    }
    ~HeldBrokenPipe()
    {
        if (raised_ && !alreadyPending_) {
            const timespec now{0, 0};
            sigtimedwait(&pipe_, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    HeldBrokenPipe(const HeldBrokenPipe&) = delete;
    HeldBrokenPipe& operator=(const HeldBrokenPipe&) = delete;

    void raised() { raised_ = true; }

private:
    sigset_t pipe_;
    sigset_t previous_;
    bool alreadyPending_ = false;
    bool raised_ = false;
};

} // namespace

FileSender::FileSender(QTcpSocket* socket, std::unique_ptr<QFile> file, qint64 first, qint64 length,
                       std::function<void()> progressed, std::function<void()> finished, QObject* parent)
    : QObject(parent), socket_(socket), file_(std::move(file)), progressed_(std::move(progressed)), finished_(std::move(finished)), offset_(first),
      remaining_(length)
{
}

FileSender::~FileSender()
{
    release();
}

void FileSender::release()
{
    // Unwatched before its descriptor closes; deleted later, as this may run inside its own signal.
    if (writable_) {
        writable_->setEnabled(false);
        writable_.release()->deleteLater();
    }
    if (duplicate_ >= 0)
        ::close(duplicate_);
    duplicate_ = -1;
}

void FileSender::start(const QByteArray& head)
{
    TOLVA_ASSERT_OWN_THREAD(this);
    qsizetype sent = 0;
    if (socket_->bytesToWrite() == 0 && socket_->state() == QAbstractSocket::ConnectedState) {
        // Nothing of the socket's own is waiting, so the head goes straight in and the file follows
        // in this same turn, in the same packets (MSG_MORE), rather than a turn of the event loop later.
        const ssize_t written = ::send(static_cast<int>(socket_->socketDescriptor()), head.constData(),
                                       static_cast<size_t>(head.size()), MSG_NOSIGNAL | MSG_MORE | MSG_DONTWAIT);
        sent = written > 0 ? written : 0;
    }
    if (sent < head.size()) {
        socket_->write(head.constData() + sent, head.size() - sent);
        connect(socket_, &QTcpSocket::bytesWritten, this, &FileSender::headWritten);
    }
    headWritten();
}

void FileSender::headWritten()
{
    TOLVA_ASSERT_OWN_THREAD(this);
    // The file follows once the socket's own buffer is empty, so its bytes never overtake the head.
    if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState || socket_->bytesToWrite() > 0 || writable_)
        return;
    disconnect(socket_, &QTcpSocket::bytesWritten, this, &FileSender::headWritten);
    duplicate_ = ::fcntl(static_cast<int>(socket_->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    if (duplicate_ < 0)
        return cut("cannot watch the connection");
    writable_ = std::make_unique<QSocketNotifier>(duplicate_, QSocketNotifier::Write);
    connect(writable_.get(), &QSocketNotifier::activated, this, &FileSender::send);
    send();
}

void FileSender::send()
{
    TOLVA_ASSERT_OWN_THREAD(this);
    if (!socket_ || !writable_)
        return;
    HeldBrokenPipe held;
    // A few MiB a turn, so a fast client does not keep the other connections of this thread waiting.
    for (qint64 turn = 0; remaining_ > 0 && turn < sendfileTurn;) {
        off_t offset = offset_;
        const ssize_t sent = ::sendfile(duplicate_, file_->handle(), &offset, static_cast<size_t>(std::min(remaining_, sendfileTurn)));
        if (sent > 0) {
            offset_ += sent;
            remaining_ -= sent;
            turn += sent;
            if (progressed_)
                progressed_();
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return; // the notifier calls again when there is room
        if (sent < 0 && errno == EPIPE)
            held.raised();
        return cut(sent == 0 ? "the file shrank" : "cannot send");
    }
    if (remaining_ > 0)
        return; // the notifier calls again, the socket still having room
    // The duplicate goes first: the connection can close only once no descriptor but its own holds it.
    release();
    file_.reset();
    if (finished_)
        finished_();
}

void FileSender::cut(const char* why)
{
    qCWarning(Log::sync).noquote() << "Download cut," << why << (file_ ? file_->fileName() : QString());
    release();
    if (socket_)
        socket_->abort();
}

} // namespace Tolva::FileServer
