#include "TolvaCore/Nearby/FileServer/FileSender.h"

#include "TolvaCore/Nearby/FileServer/ServerSite.h"

#include "VeskKitCore/Logging/LogCategories.h"

namespace Tolva::FileServer {

FileSender::FileSender(QTcpSocket* socket, std::unique_ptr<QFile> file, qint64 first, qint64 length, QObject* parent)
    : QObject(parent), socket_(socket), file_(std::move(file)), first_(first), remaining_(length)
{
}

void FileSender::start(const QByteArray& head)
{
    TOLVA_ASSERT_OWN_THREAD(this);
    if (!file_->seek(first_)) {
        qCWarning(Log::sync).noquote() << "Download cut, cannot seek in" << file_->fileName();
        socket_->abort();
        return;
    }
    socket_->write(head);
    connect(socket_, &QTcpSocket::bytesWritten, this, &FileSender::pump);
    pump();
}

void FileSender::pump()
{
    TOLVA_ASSERT_OWN_THREAD(this);
    if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState)
        return;
    while (remaining_ > 0 && socket_->bytesToWrite() < chunkSize) {
        const QByteArray chunk = file_->read(std::min(remaining_, chunkSize));
        if (chunk.isEmpty()) {
            qCWarning(Log::sync).noquote() << "Download cut, cannot read" << file_->fileName() << file_->errorString();
            socket_->abort();
            return;
        }
        remaining_ -= chunk.size();
        socket_->write(chunk);
    }
    if (remaining_ == 0) {
        disconnect(socket_, &QTcpSocket::bytesWritten, this, &FileSender::pump);
        file_.reset();
        socket_->disconnectFromHost();
    }
}

} // namespace Tolva::FileServer
