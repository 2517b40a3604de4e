#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Tolva::FileServer {

class ServerCore;

// The HTTP file server: serves the library folder's files (with byte ranges), an upload page and
// multipart uploads to browsers and peers on the local network. Off until started; never advertised.
// Each run has a new random token (128 bits, hex) that every request must carry as the target's first
// path segment; anything else gets a bare 404, so only those given the address can use it.
//
// Threads: this object and its callbacks belong to the main thread, which never waits on the server
// (starting reports through the main queue; only destruction, at quit, joins the thread). The listener
// and connections run on the server's own thread and share nothing mutable with the main thread but the
// accent colour (an atomic).
class HttpFileServer {
public:
    static constexpr quint16 defaultPort = 4242;
    static constexpr qint64 defaultUploadLimit = qint64(4) * 1024 * 1024 * 1024;

    struct Options {
        quint16 port = defaultPort; // 0: the system chooses
        qint64 uploadLimit = defaultUploadLimit;
        std::chrono::milliseconds idleTimeout{30000}; // a connection silent this long is dropped
        std::function<std::optional<QString>()> libraryFolder; // called on the server's thread
        std::function<void(QStringList)> uploaded;             // files saved into staging; main thread
    };
    struct Running {
        QUrl url;        // what the user is shown: host, port and token; empty when no address is known
        QString host;    // the local network's IPv4 address, or empty
        quint16 port = 0;
        QString token;
    };

    explicit HttpFileServer(Options options);
    ~HttpFileServer();

    HttpFileServer(const HttpFileServer&) = delete;
    HttpFileServer& operator=(const HttpFileServer&) = delete;

    // Takes effect at the next start.
    void setOptions(Options options);
    // Starts a run with a new token unless one is running; `done` gets the run, or none when no port
    // could be listened on, on the main queue.
    void start(std::function<void(std::optional<Running>)> done);
    // Ends the run: the listener and every connection close on the server's thread.
    void stop();
    bool isRunning() const;
    const std::optional<Running>& running() const;

    void setHighlightColor(const QColor& color);

    // 32 lowercase hex digits from the system's random source.
    static QString makeToken();

private:
    struct Life {
        std::optional<Running> running;
        quint64 run = 0;
        bool failed = false; // the run's thread has ended without listening
    };

    Options options_;
    std::shared_ptr<Life> life_ = std::make_shared<Life>();
    std::shared_ptr<std::atomic<QRgb>> accent_;
    QPointer<QThread> thread_;
    std::vector<QPointer<QThread>> ending_;
};

} // namespace Tolva::FileServer
