/*
 * Carries payloads and files between the program and the watch over a local socket, one connection
 * at a time. The program's end listens and the watch's end connects, trying again after each loss;
 * from attach() on both behave alike. Outgoing entries go through the spool first, and pump()
 * sends the front one, which leaves the spool only in finishEntry(), after an ack, a refusal or an
 * unreadable file. Incoming bytes pass from readFrames() to handle(), and files are put together
 * in receiveFileFrame(). Delegate calls go through deliver(), which queues them, so the delegate
 * never runs in the middle of this code.
 */
#include "WatchTransfer/Link/WatchSocketLink.h"

#include "TolvaKernel/Watch/WatchSyncMessages.h"
#include "WatchTransfer/Watch/WatchFileNames.h"
#include "WatchTransfer/WatchLog.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QUuid>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tolva {

namespace {

using WatchLinkFrames::Type;

// Whether the process at the other end of the socket runs as this user.
bool isSameUser(const QLocalSocket& socket)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    const int descriptor = int(socket.socketDescriptor());
    // The kernel supplies the peer's user id for a local socket. No descriptor, or a failed query,
    // counts as another user.
    return descriptor >= 0 && ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           credentials.uid == ::getuid();
}

std::optional<QString> envelopeFilename(const QVariantMap& metadata)
{
    if (const auto envelope = WatchFileEnvelope::fromMetadata(metadata))
        return envelope->filename;
    return std::nullopt;
}

} // namespace

WatchSocketLink::WatchSocketLink(Role role, QString socketDirectory, QString spoolDirectory, QString incomingDirectory)
    : role_(role), socketDirectory_(std::move(socketDirectory)), incomingDirectory_(std::move(incomingDirectory)),
      spool_(std::move(spoolDirectory))
{
    // Loaded here and not in activate(), so outstandingTransferFilenames() already knows the
    // transfers left from the last run.
    if (!spool_.load())
        qCWarning(watchLog) << "the link's spool folder cannot be made";
    reconnect_.setSingleShot(true);
    connect(&reconnect_, &QTimer::timeout, this, [this] { connectToProgram(); });
}

WatchSocketLink::~WatchSocketLink()
{
    // The socket's signals are cut before abort(), which could otherwise call detach() on an
    // object being destroyed. The socket is a child of this object and is deleted with it.
    setDelegate(nullptr);
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
    }
    discardIncoming();
}

QString WatchSocketLink::defaultSocketDirectory()
{
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Without a runtime folder the user id keeps users apart: with a temporary path of /tmp, user
    // 1000 gets /tmp/tolva-runtime-1000/tolva-watch.
    if (runtime.isEmpty())
        runtime = QDir::tempPath() + QStringLiteral("/tolva-runtime-") + QString::number(::getuid());
    return QDir(runtime).filePath(QStringLiteral("tolva-watch"));
}

QString WatchSocketLink::socketPath() const
{
    return QDir(socketDirectory_).filePath(QStringLiteral("link"));
}

bool WatchSocketLink::prepareSocketDirectory() const
{
    const QByteArray path = QFile::encodeName(socketDirectory_);
    if (!QDir().mkpath(socketDirectory_))
        return false;
    ::chmod(path.constData(), S_IRWXU);
    // The mode is read back here, so a chmod() that failed shows up as group or other bits still
    // set. lstat() does not follow a symbolic link, so a link in the folder's place fails the
    // directory test.
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid() ||
        (status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        qCWarning(watchLog) << "the link's folder is not this user's alone:" << socketDirectory_;
        return false;
    }
    return true;
}

bool WatchSocketLink::isReachable() const
{
    // A connected socket is not enough: until the other end's hello has arrived, pump() sends no
    // entries.
    return socket_ && socket_->state() == QLocalSocket::ConnectedState && helloReceived_;
}

QStringList WatchSocketLink::outstandingTransferFilenames() const
{
    return spool_.transferFilenames();
}

void WatchSocketLink::activate()
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Empties the folder of what an earlier run received, so the delegate must have moved the
    // files it wants to keep before the link is activated again.
    QDir(incomingDirectory_).removeRecursively();
    QDir().mkpath(incomingDirectory_);
    active_ = true;
    if (role_ == Role::program)
        listen();
    else
        connectToProgram();
}

void WatchSocketLink::listen()
{
    if (!prepareSocketDirectory())
        return;
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left by a run that ended abruptly would make listen() fail with the address in
    // use.
    QLocalServer::removeServer(socketPath());
    if (!server_->listen(socketPath())) {
        qCWarning(watchLog) << "the link cannot listen:" << server_->errorString();
        return;
    }
    connect(server_.get(), &QLocalServer::newConnection, this, [this] { acceptPending(); });
}

void WatchSocketLink::acceptPending()
{
    while (server_->hasPendingConnections()) {
        QLocalSocket* socket = server_->nextPendingConnection();
        // The first watch keeps the link; a second one is dropped and does not replace it.
        if (socket_ || !isSameUser(*socket)) {
            qCInfo(watchLog) << "a watch refused: another is connected or it is not this user's";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The server owns the sockets it hands out; from here the link does.
        socket->setParent(this);
        attach(socket);
    }
}

void WatchSocketLink::connectToProgram()
{
    // An attempt under way also counts as a socket, so there are never two at once.
    if (!active_ || socket_)
        return;
    auto* socket = new QLocalSocket(this);
    // Set before the connection stands, because the handlers below act only for the current
    // socket. Once detach() has cleared it, a late signal from the old socket does nothing.
    socket_ = socket;
    connect(socket, &QLocalSocket::connected, this, [this, socket] {
        if (!isSameUser(*socket)) {
            socket->abort();
            return;
        }
        attach(socket);
    });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
        if (socket_ == socket)
            detach();
    });
    // A connection attempt that fails never gets connected and so has no disconnect to report;
    // this handler leads it to detach(), which starts the timer for the next try. Errors that
    // leave the socket connected are passed over.
    connect(socket, &QLocalSocket::errorOccurred, this, [this, socket] {
        if (socket_ == socket && socket->state() == QLocalSocket::UnconnectedState)
            detach();
    });
    socket->connectToServer(socketPath());
}

void WatchSocketLink::attach(QLocalSocket* socket)
{
    socket_ = socket;
    helloReceived_ = false;
    buffer_.clear();
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (socket_ == socket)
            readFrames();
    });
    // Each time the socket has passed bytes on, there may be room for more of the file being sent.
    connect(socket, &QLocalSocket::bytesWritten, this, [this, socket] {
        if (socket_ == socket)
            continueFile();
    });
    // On the watch's end connectToProgram() has already connected this signal.
    if (role_ == Role::program) {
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            if (socket_ == socket)
                detach();
        });
    }
    write(Type::hello, 0);
    // Bytes may have arrived before readyRead was connected, and no further signal would come for
    // them, so they are read now.
    readFrames();
}

// Ends the current connection and brings the link back to its unconnected state. An entry the
// other end had kept, but whose ack was lost with the connection, is sent a second time, so a
// receiver can see the same payload or file twice.
void WatchSocketLink::detach()
{
    QLocalSocket* socket = socket_;
    // Cleared before the socket is aborted, so that whatever runs from here on sees no connection.
    socket_ = nullptr;
    helloReceived_ = false;
    buffer_.clear();
    // What was on its way stays in the spool and goes again, whole, on the next connection.
    inFlight_.reset();
    outgoing_.reset();
    discardIncoming();
    if (socket) {
        socket->disconnect(this);
        socket->abort();
        // detach() can run inside one of this socket's own signals, where deleting it at once
        // would pull it from under its caller.
        socket->deleteLater();
    }
    // The program's end needs no timer: its server goes on listening.
    if (role_ == Role::watch && active_)
        reconnect_.start(reconnectInterval);
}

void WatchSocketLink::write(Type type, quint64 sequence, QByteArrayView body)
{
    // Handling a frame may have dropped the link. What was to be sent is still in the spool, so it
    // can be passed over here.
    if (!socket_)
        return;
    // Header and body go separately: a chunk is not copied into a frame first.
    socket_->write(WatchLinkFrames::header(type, sequence, body.size()));
    if (!body.isEmpty())
        socket_->write(body.data(), body.size());
}

void WatchSocketLink::readFrames()
{
    if (!socket_)
        return;
    if (buffer_.isEmpty())
        buffer_ = socket_->readAll();
    else
        buffer_.append(socket_->readAll());
    // Frames are taken from a view, their bodies written from it without a copy; what is left is kept
    // once, not shifted after every frame. `held` keeps the bytes while a frame's handling drops the link.
    const QByteArray held = buffer_;
    // With 30 bytes read and an 18-byte frame in front, the frame is handled and the 12 bytes left
    // become the new buffer_.
    QByteArrayView pending(held);
    WatchLinkFrames::Frame frame;
    // detach() clears socket_, which ends the loop; frames still waiting in the view are dropped
    // with the connection.
    while (socket_) {
        switch (WatchLinkFrames::take(pending, frame)) {
        case WatchLinkFrames::ReadResult::needMore:
            // Untouched while a frame is still arriving: its pieces are not copied again and again.
            if (pending.size() != buffer_.size())
                buffer_ = pending.toByteArray();
            return;
        case WatchLinkFrames::ReadResult::invalid:
            qCWarning(watchLog) << "the other end sent what is not a frame; connection dropped";
            detach();
            return;
        case WatchLinkFrames::ReadResult::frame: handle(frame); break;
        }
    }
}

void WatchSocketLink::handle(const WatchLinkFrames::Frame& frame)
{
    switch (frame.type) {
    case Type::hello:
        // A repeated hello is ignored, so the delegate hears of one activation per connection.
        // pump() then starts on what gathered in the spool while the link was down.
        if (!helloReceived_) {
            helloReceived_ = true;
            deliver([this](WatchSessionLinkDelegate& delegate) { delegate.linkDidActivate(*this); });
            pump();
        }
        return;
    case Type::data:
        write(Type::ack, frame.sequence);
        // The body is a view into the read buffer, which is gone by the time the queued call runs,
        // so the call takes its own copy.
        deliver([this, data = frame.body.toByteArray()](WatchSessionLinkDelegate& delegate) {
            delegate.linkDidReceive(*this, data);
        });
        return;
    case Type::fileBegin:
    case Type::fileChunk:
    case Type::fileEnd: receiveFileFrame(frame); return;
    case Type::ack:
        // Only the entry in flight can be finished. With nothing in flight the empty optional
        // equals no number, so a stray ack has no effect.
        if (inFlight_ == frame.sequence)
            finishEntry(frame.sequence, std::nullopt);
        return;
    case Type::refuse:
        if (inFlight_ == frame.sequence)
            finishEntry(frame.sequence, WatchLinkError::refused);
        return;
    }
}

// Takes one file through its begin, chunk and end frames, keyed by sequence number. The sender
// gets a single answer: an ack when the file is whole, or a refuse at the first step that fails.
void WatchSocketLink::receiveFileFrame(const WatchLinkFrames::Frame& frame)
{
    const quint64 sequence = frame.sequence;
    if (frame.type == Type::fileBegin) {
        const QJsonObject header = QJsonDocument::fromJson(frame.body.toByteArray()).object();
        QString name = header.value(QStringLiteral("name")).toString();
        if (!WatchFileNames::isSafe(name))
            name = QStringLiteral("received");
        Incoming incoming;
        // A folder of its own for each file lets two files of the same name lie side by side until
        // the delegate has taken them.
        incoming.folder = QDir(incomingDirectory_).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        incoming.metadata = header.value(QStringLiteral("metadata")).toObject().toVariantMap();
        // A missing or non-numeric size becomes -1 and is refused below.
        incoming.expected = header.value(QStringLiteral("size")).toInteger(-1);
        incoming.file = std::make_unique<QFile>(QDir(incoming.folder).filePath(name));
        // No song's audio comes near 4 GiB; a larger announced file is refused before it fills the disk.
        constexpr qint64 largestFile = qint64(4) * 1024 * 1024 * 1024;
        if (incoming.expected < 0 || incoming.expected > largestFile || !QDir().mkpath(incoming.folder) ||
            !incoming.file->open(QIODevice::WriteOnly)) {
            QDir(incoming.folder).removeRecursively();
            write(Type::refuse, sequence);
            return;
        }
        incoming_[sequence] = std::move(incoming);
        return;
    }
    const auto found = incoming_.find(sequence);
    // After a refusal the sender may already have more chunks on the way; they find no entry and
    // are skipped without a second refuse.
    if (found == incoming_.end())
        return;
    Incoming& incoming = found->second;
    // Erasing the entry destroys what `incoming` refers to, so the folder is removed first and the
    // callers must return without touching it again.
    const auto drop = [&] {
        incoming.file->close();
        QDir(incoming.folder).removeRecursively();
        incoming_.erase(found);
        write(Type::refuse, sequence);
    };
    if (frame.type == Type::fileChunk) {
        // With 2,500,000 bytes announced and two full chunks (2,097,152 bytes) written, a third
        // may bring at most 402,848.
        if (incoming.file->size() + frame.body.size() > incoming.expected ||
            incoming.file->write(frame.body.data(), frame.body.size()) != frame.body.size())
            drop();
        return;
    }
    // A file that ended early, because the sender could not read on, is caught here by its size.
    if (!incoming.file->flush() || incoming.file->size() != incoming.expected) {
        drop();
        return;
    }
    incoming.file->close();
    // Path and metadata are copied out because erasing the entry destroys them. The folder stays
    // on disk for the delegate.
    const QString path = incoming.file->fileName();
    const QVariantMap metadata = incoming.metadata;
    incoming_.erase(found);
    write(Type::ack, sequence);
    deliver([this, path, metadata](WatchSessionLinkDelegate& delegate) {
        delegate.linkDidReceiveFile(*this, path, metadata.isEmpty() ? std::nullopt : std::optional(metadata));
    });
}

// Drops files received in part. The sender still has them in its spool and starts again with a new
// fileBegin, so there is nothing to resume.
void WatchSocketLink::discardIncoming()
{
    for (auto& [sequence, incoming] : incoming_) {
        incoming.file->close();
        QDir(incoming.folder).removeRecursively();
    }
    incoming_.clear();
}

void WatchSocketLink::send(const QByteArray& data)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // The payload goes to disk first even when the link is reachable, so a connection lost during
    // sending does not lose it.
    if (!spool_.appendData(data)) {
        deliver([this](WatchSessionLinkDelegate& delegate) { delegate.linkDidFailToSendData(*this); });
        return;
    }
    pump();
}

// The spool keeps the path and not the contents, so the file has to stay where it is until
// linkDidFinishTransfer reports the end.
void WatchSocketLink::transferFile(const QString& path, const QVariantMap& metadata)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!spool_.appendFile(path, metadata)) {
        deliver([this, name = envelopeFilename(metadata)](WatchSessionLinkDelegate& delegate) {
            delegate.linkDidFinishTransfer(*this, name, WatchLinkError::fileUnreadable);
        });
        return;
    }
    pump();
}

// Starts the front entry if the link is reachable and nothing is in flight. One entry at a time
// keeps the order of sending; finishEntry() calls back here for the next one, and a hello or a new
// entry also sets it going.
void WatchSocketLink::pump()
{
    while (isReachable() && !inFlight_ && !spool_.entries().empty()) {
        const WatchLinkSpool::Entry& entry = spool_.entries().front();
        if (!entry.isFile) {
            inFlight_ = entry.sequence;
            write(Type::data, entry.sequence, entry.data);
            return;
        }
        auto file = std::make_unique<QFile>(entry.path);
        if (!file->open(QIODevice::ReadOnly)) {
            qCInfo(watchLog) << "a file to send cannot be read:" << entry.path;
            inFlight_ = entry.sequence;
            // Reports the file and moves on, so that one missing file does not hold up the rest.
            // The call removes the entry, so `entry` must not be used after it.
            finishEntry(entry.sequence, WatchLinkError::fileUnreadable);
            return;
        }
        // The size is fixed at this moment: if the file grows or shrinks while it is sent, the
        // receiver refuses it.
        const QJsonObject header{{QStringLiteral("name"), QFileInfo(entry.path).fileName()},
                                 {QStringLiteral("size"), file->size()},
                                 {QStringLiteral("metadata"), QJsonObject::fromVariantMap(entry.metadata)}};
        inFlight_ = entry.sequence;
        outgoing_ = std::move(file);
        write(Type::fileBegin, entry.sequence, QJsonDocument(header).toJson(QJsonDocument::Compact));
        // Fills the socket for the first time; bytesWritten brings the later rounds. An empty file
        // gets its fileEnd at once and is accepted with size 0.
        continueFile();
        return;
    }
}

void WatchSocketLink::continueFile()
{
    // A few chunks ahead of the socket at most, so a large file never sits whole in memory.
    while (outgoing_ && socket_ && inFlight_ && socket_->bytesToWrite() < 4 * WatchLinkFrames::chunkSize) {
        // The limit is tested before a chunk is added, so just under 4 MiB waiting can grow to
        // about 5 MiB.
        chunk_.resize(WatchLinkFrames::chunkSize);
        const qint64 read = outgoing_->read(chunk_.data(), chunk_.size());
        if (read <= 0) {
            // The end, or a read that failed: the other end refuses a short file.
            outgoing_.reset();
            // inFlight_ stays set after the end frame, which holds back the next entry until the
            // other end has answered.
            write(Type::fileEnd, *inFlight_);
            return;
        }
        write(Type::fileChunk, *inFlight_, QByteArrayView(chunk_.constData(), read));
    }
}

void WatchSocketLink::finishEntry(quint64 sequence, std::optional<WatchLinkError> error)
{
    std::optional<QString> filename;
    bool isFile = false;
    // Looked up before the entry is removed, since its metadata goes with it.
    for (const auto& entry : spool_.entries()) {
        if (entry.sequence == sequence) {
            isFile = entry.isFile;
            filename = envelopeFilename(entry.metadata);
        }
    }
    spool_.remove(sequence);
    inFlight_.reset();
    outgoing_.reset();
    // Only files report their end; a delivered payload leaves the spool silently.
    if (isFile) {
        deliver([this, filename, error](WatchSessionLinkDelegate& delegate) {
            delegate.linkDidFinishTransfer(*this, filename, error);
        });
    }
    pump();
}

template <class Call>
void WatchSocketLink::deliver(Call call)
{
    // Queued on this object's thread: events arrive in order, and not at all once the link is gone.
    QMetaObject::invokeMethod(
        this,
        [this, call = std::move(call)] {
            // The delegate is looked up when the event runs and not when it was queued, so one
            // that has cleared itself in between is not called.
            if (WatchSessionLinkDelegate* target = delegate())
                call(*target);
        },
        Qt::QueuedConnection);
}

} // namespace Tolva
