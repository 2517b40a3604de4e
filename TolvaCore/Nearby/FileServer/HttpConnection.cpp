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

QByteArray fileHead(const ServedFile& file, const ByteRangeChoice& range, const QByteArray& connection)
{
    const bool partial = range.kind == ByteRangeChoice::Kind::partial;
    QByteArray head = partial ? QByteArrayLiteral("HTTP/1.1 206 Partial Content\r\n") : QByteArrayLiteral("HTTP/1.1 200 OK\r\n");
    head += "Content-Type: " + file.contentType.toUtf8() + "\r\n";
    head += "Content-Length: " + QByteArray::number(partial ? range.length() : file.size) + "\r\n";
    if (partial) {
        head += "Content-Range: bytes " + QByteArray::number(range.first) + '-' + QByteArray::number(range.last) + '/' +
                QByteArray::number(file.size) + "\r\n";
    }
    head += "Accept-Ranges: bytes\r\nCache-Control: max-age=3600\r\n" + connection + "\r\n";
    return head;
}

// Requests sent ahead wait in the socket's buffer, and past this the kernel's, while one is answered.
constexpr qint64 readBufferSize = maximumHeadSize + 1024 * 1024;

} // namespace

HttpConnection::HttpConnection(QTcpSocket* socket, std::shared_ptr<const ServerSite> site, Admission admission,
                               std::function<void(Clock::time_point)> deadlineMoved, QObject* parent)
    : QObject(parent), socket_(socket), site_(std::move(site)), deadlineMoved_(std::move(deadlineMoved))
{
    TOLVA_ASSERT_OWN_THREAD(this);
    socket_->setParent(this);
    socket_->setReadBufferSize(readBufferSize);
    connect(socket_, &QTcpSocket::readyRead, this, &HttpConnection::readAvailable);
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
        if (state_ == State::closing)
            return;
        touch();
        if (state_ == State::flushing && socket_->bytesToWrite() == 0)
            answered();
    });
    connect(socket_, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    if (admission == Admission::refuseBusy) {
        respond(503, "Service Unavailable", textPlain, QStringLiteral("Too many connections"));
        return;
    }
    readAvailable();
}

HttpConnection::Clock::time_point HttpConnection::deadline() const
{
    return lastProgress_ + (state_ == State::closing ? linger : site_->idleTimeout);
}

void HttpConnection::expire()
{
    TOLVA_ASSERT_OWN_THREAD(this);
    socket_->abort();
    deleteLater();
}

ServerPages HttpConnection::pages() const
{
    return ServerPages(u'/' + site_->token + u'/', QColor::fromRgb(site_->accent->load()));
}

void HttpConnection::readAvailable()
{
    TOLVA_ASSERT_OWN_THREAD(this);
    if (state_ == State::closing) {
        socket_->readAll();
        return;
    }
    if (state_ == State::flushing || state_ == State::sending)
        return; // taken once the answer is out
    touch();
    reading_ = true;
    while (state_ == State::head && readHead()) {
    }
    if (state_ == State::uploadBody)
        readUploadBody();
    reading_ = false;
}

bool HttpConnection::readHead()
{
    if (head_.size() <= maximumHeadSize)
        head_ += socket_->read(maximumHeadSize + 1 - head_.size());
    const std::optional<qsizetype> end = headEnd(head_);
    if (!end || *end > maximumHeadSize) {
        if (head_.size() > maximumHeadSize) {
            keepAlive_ = false;
            respond(431, "Request Header Fields Too Large", textPlain, QStringLiteral("Request Header Fields Too Large"));
            return true;
        }
        return false;
    }
    const std::optional<HttpRequestHead> request = parseRequestHead(QByteArrayView(head_).first(*end - 4));
    QByteArray rest = head_.mid(*end);
    head_.clear();
    keepAlive_ = request && request->keepsConnection();
    // A length that is not plainly a number would be read as some other length than the client meant.
    if (!request || !request->hasValidContentLength()) {
        keepAlive_ = false;
        respond(400, "Bad Request", textPlain, QStringLiteral("Bad Request"));
        return true;
    }
    // What came after a kept request's head is the next request.
    if (keepAlive_)
        head_ = std::exchange(rest, {});
    route(*request, std::move(rest));
    return true;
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
    state_ = State::sending;
    const bool partial = choice.kind == ByteRangeChoice::Kind::partial;
    const qint64 first = partial ? static_cast<qint64>(choice.first) : 0;
    const qint64 length = partial ? static_cast<qint64>(choice.length()) : static_cast<qint64>(lookup.file->size);
    // The file goes past the socket's buffer, so its progress keeps the connection from counting as idle.
    sender_ = new FileSender(socket_, std::move(file), first, length, [this] { touch(); }, [this] { fileSent(); }, this);
    sender_->start(fileHead(*lookup.file, choice, connectionField()));
}

void HttpConnection::fileSent()
{
    // Called from inside the sender, which goes once it has returned.
    std::exchange(sender_, nullptr)->deleteLater();
    answered();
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

QByteArray HttpConnection::connectionField() const
{
    return keepAlive_ ? QByteArray() : QByteArrayLiteral("Connection: close\r\n");
}

void HttpConnection::respond(int status, const char* reason, const QString& contentType, const QString& body)
{
    const QByteArray bytes = body.toUtf8();
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    head += "Content-Type: " + contentType.toUtf8() + "\r\nContent-Length: " + QByteArray::number(bytes.size()) + "\r\n" +
            connectionField() + "\r\n";
    socket_->write(head + bytes);
    answerWritten();
}

void HttpConnection::respondPage(const QString& html)
{
    respond(200, "OK", textHtml, html);
}

void HttpConnection::respondBareNotFound()
{
    socket_->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n" + connectionField() + "\r\n");
    answerWritten();
}

void HttpConnection::answerWritten()
{
    state_ = State::flushing;
    if (socket_->bytesToWrite() == 0)
        answered();
}

void HttpConnection::answered()
{
    if (!keepAlive_) {
        halfClose();
        return;
    }
    state_ = State::head;
    if (!reading_)
        readAvailable();
}

void HttpConnection::halfClose()
{
    // Closing with unread request bytes would reset the connection and could take the answer with it, so
    // the answer is ended on its own and what the client still sends is read and dropped for a while.
    state_ = State::closing;
    head_.clear();
    ::shutdown(static_cast<int>(socket_->socketDescriptor()), SHUT_WR);
    touch();
    if (deadlineMoved_)
        deadlineMoved_(deadline());
    socket_->readAll();
}

} // namespace Tolva::FileServer
