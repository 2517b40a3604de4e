#pragma once

#include "TolvaCore/Nearby/FileServer/HttpRequestHead.h"
#include "TolvaCore/Nearby/FileServer/ServerSite.h"
#include "TolvaCore/Nearby/FileServer/UploadReceiver.h"

#include <QObject>
#include <QTcpSocket>

#include <chrono>
#include <functional>
#include <memory>

namespace Tolva::FileServer {

class FileSender;
class ServerPages;

// One client connection. Reads a head (at most `maximumHeadSize`, else 431), checks the run's token
// (else a bare 404), routes, and answers: a page, a file (streamed), or an upload (streamed into
// staging). An HTTP/1.1 GET without a body keeps the connection for the next request, read only once this answer is
// out, so requests sent ahead are answered in order; any other request, or one asking to close, ends
// it after the answer and nothing more it sends is read.
// Keeps no timer: it only notes when it last made progress, and the core closes it once `deadline()`
// has passed (`idleTimeout` of silence, or `lingerMs` once closing). Owns its socket; deletes itself
// when the socket closes. Server's thread.
class HttpConnection final : public QObject {
public:
    using Clock = std::chrono::steady_clock;

    // How long what a client still sends after its last answer is read and dropped.
    static constexpr std::chrono::milliseconds linger{2000};

    enum class Admission { serve, refuseBusy };

    // `deadlineMoved` hears of a deadline earlier than the idle one (when the connection starts to close).
    HttpConnection(QTcpSocket* socket, std::shared_ptr<const ServerSite> site, Admission admission,
                   std::function<void(Clock::time_point)> deadlineMoved, QObject* parent);

    Clock::time_point deadline() const;
    // The deadline has passed: the connection is dropped.
    void expire();

private:
    enum class State {
        head,       // waiting for a request's head
        uploadBody, // streaming an upload's body into staging
        flushing,   // an answer is in the socket's buffer; nothing read until it is out
        sending,    // a file follows its head; nothing read until it is out
        closing,    // the answer is out and the write side shut; what arrives is dropped
    };

    void readAvailable();
    // Takes one request from what was read; false when its head is not complete yet.
    bool readHead();
    void readUploadBody();
    void route(const HttpRequestHead& request, QByteArray rest);
    void serveFile(const QString& encodedPath, const std::optional<QString>& range);
    void fileSent();
    void beginUpload(const HttpRequestHead& request, QByteArray rest);
    void finishUpload(UploadReceiver::Outcome outcome);

    void respond(int status, const char* reason, const QString& contentType, const QString& body);
    void respondPage(const QString& html);
    void respondBareNotFound();
    QByteArray connectionField() const;
    // The answer is written: once it is out, the next request is read or the connection closes.
    void answerWritten();
    void answered();
    void halfClose();
    void touch() { lastProgress_ = Clock::now(); }
    ServerPages pages() const;

    QTcpSocket* socket_;
    std::shared_ptr<const ServerSite> site_;
    std::function<void(Clock::time_point)> deadlineMoved_;
    Clock::time_point lastProgress_ = Clock::now();
    State state_ = State::head;
    bool keepAlive_ = false; // the request being answered lets the connection carry on
    bool reading_ = false;   // inside readAvailable, whose loop takes the next request itself
    QByteArray head_;        // read but not yet taken: part of a head, or requests sent ahead
    std::unique_ptr<UploadReceiver> upload_;
    FileSender* sender_ = nullptr; // a child while a file is sent
};

} // namespace Tolva::FileServer
