#pragma once

#include "TolvaCore/Nearby/FileServer/HttpRequestHead.h"
#include "TolvaCore/Nearby/FileServer/ServerSite.h"
#include "TolvaCore/Nearby/FileServer/UploadReceiver.h"

#include <QObject>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace Tolva::FileServer {

class ServerPages;

// One client connection, serving exactly one request and then closing. Reads the head (at most
// `maximumHeadSize`, else 431), checks the run's token (else a bare 404), routes, and answers: a page,
// a file (streamed), or an upload (streamed into staging). A connection that stays silent for
// `idleTimeout` is dropped. Owns its socket; deletes itself when the socket closes. Server's thread.
class HttpConnection final : public QObject {
public:
    static constexpr int idleTimeoutMs = 30000;
    // How long what a client still sends after its answer is read and dropped.
    static constexpr int lingerMs = 2000;

    HttpConnection(QTcpSocket* socket, std::shared_ptr<const ServerSite> site, QObject* parent);

private:
    enum class State { head, uploadBody, answering };

    void readAvailable();
    void readHead();
    void readUploadBody();
    void route(const HttpRequestHead& request, QByteArray rest);
    void serveFile(const QString& encodedPath, const std::optional<QString>& range);
    void beginUpload(const HttpRequestHead& request, QByteArray rest);
    void finishUpload(UploadReceiver::Outcome outcome);

    void respond(int status, const char* reason, const QString& contentType, const QString& body);
    void respondPage(const QString& html);
    void respondBareNotFound();
    void closeAfterWriting();
    void halfClose();
    ServerPages pages() const;

    QTcpSocket* socket_;
    std::shared_ptr<const ServerSite> site_;
    QTimer idle_;
    State state_ = State::head;
    QByteArray head_;
    std::unique_ptr<UploadReceiver> upload_;
    bool halfClosed_ = false;
};

} // namespace Tolva::FileServer
