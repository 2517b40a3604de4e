#include "TolvaCore/Nearby/FileServer/HttpConnection.h"

#include "TolvaCore/Import/ImportPaths.h"
#include "TolvaCore/Nearby/FileServer/ByteRange.h"
#include "TolvaCore/Nearby/FileServer/FileSender.h"
#include "TolvaCore/Nearby/FileServer/ServedFile.h"
#include "TolvaCore/Nearby/FileServer/ServerPages.h"

#include "VeskKitCore/Logging/LogCategories.h"

#include <QColor>

#include <sys/socket.h>

namespace Tolva::FileServer {

namespace {

const QString textPlain = QStringLiteral("text/plain");
const QString textHtml = QStringLiteral("text/html; charset=utf-8");

QByteArray fileHead(const ServedFile& file, const ByteRangeChoice& range)
{
    const bool partial = range.kind == ByteRangeChoice::Kind::partial;
    QByteArray head = partial ? QByteArrayLiteral("HTTP/1.1 206 Partial Content\r\n") : QByteArrayLiteral("HTTP/1.1 200 OK\r\n");
    head += "Content-Type: " + file.contentType.toUtf8() + "\r\n";
    head += "Content-Length: " + QByteArray::number(partial ? range.length() : file.size) + "\r\n";
    if (partial) {
        head += "Content-Range: bytes " + QByteArray::number(range.first) + '-' + QByteArray::number(range.last) + '/' +
                QByteArray::number(file.size) + "\r\n";
    }
    head += "Accept-Ranges: bytes\r\nCache-Control: max-age=3600\r\nConnection: close\r\n\r\n";
    return head;
}

} // namespace

HttpConnection::HttpConnection(QTcpSocket* socket, std::shared_ptr<const ServerSite> site, QObject* parent)
    : QObject(parent), socket_(socket), site_(std::move(site))
{
    TOLVA_ASSERT_OWN_THREAD(this);
    socket_->setParent(this);
    idle_.setSingleShot(true);
    idle_.setInterval(idleTimeoutMs);
    connect(&idle_, &QTimer::timeout, this, [this] {
        socket_->abort();
        deleteLater();
    });
    connect(socket_, &QTcpSocket::readyRead, this, &HttpConnection::readAvailable);
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
        if (!halfClosed_)
            idle_.start();
    });
    connect(socket_, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    idle_.start();
    readAvailable();
}

ServerPages HttpConnection::pages() const
{
    return ServerPages(u'/' + site_->token + u'/', QColor::fromRgb(site_->accent->load()));
}

void HttpConnection::readAvailable()
{
    TOLVA_ASSERT_OWN_THREAD(this);
    if (state_ == State::answering) {
        socket_->readAll();
        return;
    }
    idle_.start();
    if (state_ == State::head)
        readHead();
    if (state_ == State::uploadBody)
        readUploadBody();
}

void HttpConnection::readHead()
{
    head_ += socket_->read(maximumHeadSize + 1 - head_.size());
    const std::optional<qsizetype> end = headEnd(head_);
    if (!end || *end > maximumHeadSize) {
        if (head_.size() > maximumHeadSize) {
            respond(431, "Request Header Fields Too Large", textPlain, QStringLiteral("Request Header Fields Too Large"));
        }
        return;
    }
    const std::optional<HttpRequestHead> request = parseRequestHead(QByteArrayView(head_).first(*end - 4));
    QByteArray rest = head_.mid(*end);
    head_.clear();
    if (!request) {
        respond(400, "Bad Request", textPlain, QStringLiteral("Bad Request"));
        return;
    }
    route(*request, std::move(rest));
}

void HttpConnection::route(const HttpRequestHead& request, QByteArray rest)
{
    const QString prefix = u'/' + site_->token;
    const QString& target = request.target;
    if (!target.startsWith(prefix) || (target.size() > prefix.size() && target[prefix.size()] != u'/')) {
        respondBareNotFound();
        return;
    }
    const QString path = target.size() == prefix.size() ? QStringLiteral("/") : target.mid(prefix.size());
    const bool get = request.method == QStringLiteral("GET");
    static const QString files = QStringLiteral("/files/");
    static const QString documents = QStringLiteral("/Documents/");
    if (get && path == QStringLiteral("/")) {
        respondPage(pages().upload());
    } else if (get && path.startsWith(files)) {
        serveFile(path.mid(files.size()), request.header(QStringLiteral("range")));
    } else if (get && path.contains(documents)) {
        serveFile(path.mid(path.indexOf(documents) + documents.size()), request.header(QStringLiteral("range")));
    } else if (request.method == QStringLiteral("POST") && path == QStringLiteral("/upload")) {
        beginUpload(request, std::move(rest));
    } else if (!get) {
        respond(405, "Method Not Allowed", textPlain, QStringLiteral("Method Not Allowed"));
    } else {
        respondPage(pages().lost());
    }
}

void HttpConnection::serveFile(const QString& encodedPath, const std::optional<QString>& range)
{
    const ServedFileLookup lookup = findServedFile(encodedPath, site_->libraryFolder());
    if (!lookup.file) {
        const bool missing = lookup.refusal == ServedFile::Refusal::missing;
        respond(404, "Not Found", textPlain, missing ? QStringLiteral("File not found") : QStringLiteral("Not Found"));
        return;
    }
    const ByteRangeChoice choice = chooseByteRange(range, lookup.file->size);
    if (choice.kind == ByteRangeChoice::Kind::invalid || choice.kind == ByteRangeChoice::Kind::outOfBounds) {
        const bool invalid = choice.kind == ByteRangeChoice::Kind::invalid;
        respond(416, "Range Not Satisfiable", textPlain, invalid ? QStringLiteral("Invalid range") : QStringLiteral("Range out of bounds"));
        return;
    }
    auto file = std::make_unique<QFile>(lookup.file->path);
    if (!file->open(QIODevice::ReadOnly)) {
        respond(500, "Internal Server Error", textPlain, QStringLiteral("Could not read file"));
        return;
    }
    state_ = State::answering;
    const bool partial = choice.kind == ByteRangeChoice::Kind::partial;
    const qint64 first = partial ? static_cast<qint64>(choice.first) : 0;
    const qint64 length = partial ? static_cast<qint64>(choice.length()) : static_cast<qint64>(lookup.file->size);
    // The file goes past the socket's buffer, so its progress keeps the connection from counting as idle.
    auto* sender = new FileSender(socket_, std::move(file), first, length, [this] { idle_.start(); }, this);
    sender->start(fileHead(*lookup.file, choice));
}

void HttpConnection::beginUpload(const HttpRequestHead& request, QByteArray rest)
{
    const std::optional<QString> contentType = request.header(QStringLiteral("content-type"));
    const std::optional<QByteArray> boundary = contentType ? multipartBoundary(*contentType) : std::nullopt;
    const std::optional<QString> folder = site_->libraryFolder();
    if (!boundary || boundary->isEmpty() || !folder) {
        respond(400, "Bad Request", textPlain, QStringLiteral("Invalid upload request"));
        return;
    }
    // Without a usable length the body is what came with the head.
    const qint64 expected = request.contentLength().value_or(rest.size());
    if (expected > site_->uploadLimit) {
        respond(413, "Payload Too Large", textPlain, QStringLiteral("Upload too large"));
        return;
    }
    upload_ = std::make_unique<UploadReceiver>(ImportPaths::stagingFolder(*folder, ImportPaths::receivedName), *boundary, expected);
    state_ = State::uploadBody;
    const UploadReceiver::Outcome outcome = upload_->feed(rest);
    if (outcome != UploadReceiver::Outcome::receiving)
        finishUpload(outcome);
}

void HttpConnection::readUploadBody()
{
    while (upload_ && state_ == State::uploadBody && socket_->bytesAvailable() > 0) {
        const QByteArray bytes = socket_->read(std::min<qint64>(upload_->remaining(), FileSender::chunkSize));
        const UploadReceiver::Outcome outcome = upload_->feed(bytes);
        if (outcome != UploadReceiver::Outcome::receiving)
            finishUpload(outcome);
    }
}

void HttpConnection::finishUpload(UploadReceiver::Outcome outcome)
{
    if (outcome == UploadReceiver::Outcome::failed) {
        upload_.reset();
        respondPage(pages().failure());
        return;
    }
    std::vector<StagedUpload::Saved> saved = upload_->keep();
    upload_.reset();
    if (saved.empty()) {
        respondPage(pages().noFiles());
        return;
    }
    QStringList names;
    for (const StagedUpload::Saved& file : saved)
        names.push_back(file.sentName);
    if (site_->uploaded)
        site_->uploaded(std::move(saved));
    respondPage(pages().success(names));
}

void HttpConnection::respond(int status, const char* reason, const QString& contentType, const QString& body)
{
    state_ = State::answering;
    const QByteArray bytes = body.toUtf8();
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    head += "Content-Type: " + contentType.toUtf8() + "\r\nContent-Length: " + QByteArray::number(bytes.size()) +
            "\r\nConnection: close\r\n\r\n";
    socket_->write(head + bytes);
    closeAfterWriting();
}

void HttpConnection::respondPage(const QString& html)
{
    respond(200, "OK", textHtml, html);
}

void HttpConnection::respondBareNotFound()
{
    state_ = State::answering;
    socket_->write(QByteArrayLiteral("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"));
    closeAfterWriting();
}

void HttpConnection::closeAfterWriting()
{
    state_ = State::answering;
    if (socket_->bytesToWrite() == 0) {
        halfClose();
        return;
    }
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
        if (socket_->bytesToWrite() == 0 && !halfClosed_)
            halfClose();
    });
}

void HttpConnection::halfClose()
{
    // Closing with unread request bytes would reset the connection and could take the answer with it, so
    // the answer is ended on its own and what the client still sends is read and dropped for a while.
    halfClosed_ = true;
    ::shutdown(static_cast<int>(socket_->socketDescriptor()), SHUT_WR);
    idle_.setInterval(lingerMs);
    idle_.start();
    socket_->readAll();
}

} // namespace Tolva::FileServer
