#pragma once

#include "WatchTransfer/Link/WatchLinkFrames.h"
#include "WatchTransfer/Link/WatchLinkSpool.h"
#include "WatchTransfer/Link/WatchSessionLink.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <map>
#include <memory>

namespace Tolva {

// The watch link over a local socket. The program's end listens in a folder of the runtime directory
// that only its user may enter and accepts one watch at a time, of the same user; the watch's end
// connects and reconnects. Each end sends a hello when connected; the other's hello is the activation.
// Payloads and files are spooled on disk and sent in order, each removed once the other end confirms
// it; a file cut off mid-way is discarded by the receiver and sent again whole. Received files wait in
// `incomingDirectory` until the delegate takes them. Events reach the delegate queued, in order, on
// the thread that owns the link (the main thread).
class WatchSocketLink final : public QObject, public WatchSessionLink {
public:
    enum class Role { program, watch };

    // `socketDirectory` holds the socket ("link"); it is made with mode 0700 and refused when another
    // user owns it or others may enter it.
    WatchSocketLink(Role role, QString socketDirectory, QString spoolDirectory, QString incomingDirectory);
    ~WatchSocketLink() override;

    // $XDG_RUNTIME_DIR/tolva-watch, or a folder of the temporary directory named for the user.
    static QString defaultSocketDirectory();

    bool isReachable() const override;
    QStringList outstandingTransferFilenames() const override;
    // Empties the incoming folder, reads the spool back, then listens (program) or connects (watch).
    void activate() override;
    void send(const QByteArray& data) override;
    void transferFile(const QString& path, const QVariantMap& metadata) override;

    // Whether the program's end is listening (false when its folder was unsafe or the socket was taken).
    bool isListening() const { return server_ && server_->isListening(); }
    // How soon the watch's end tries again after a lost or refused connection.
    std::chrono::milliseconds reconnectInterval{500};

private:
    struct Incoming {
        std::unique_ptr<QFile> file;
        QString folder;
        QVariantMap metadata;
        qint64 expected = 0;
    };

    bool prepareSocketDirectory() const;
    QString socketPath() const;
    void listen();
    void connectToProgram();
    void acceptPending();
    void attach(QLocalSocket* socket);
    void detach();
    void readFrames();
    void handle(const WatchLinkFrames::Frame& frame);
    void receiveFileFrame(const WatchLinkFrames::Frame& frame);
    void discardIncoming();
    void pump();
    void continueFile();
    void finishEntry(quint64 sequence, std::optional<WatchLinkError> error);
    void write(WatchLinkFrames::Type type, quint64 sequence, QByteArrayView body = {});
    template <class Call>
    void deliver(Call call);

    Role role_;
    QString socketDirectory_;
    QString incomingDirectory_;
    WatchLinkSpool spool_;
    bool active_ = false;
    std::unique_ptr<QLocalServer> server_;
    QPointer<QLocalSocket> socket_;
    QTimer reconnect_;
    bool helloSent_ = false;
    bool helloReceived_ = false;
    QByteArray buffer_;
    // The spool entry on its way and, for a file, the file being read.
    std::optional<quint64> inFlight_;
    std::unique_ptr<QFile> outgoing_;
    QByteArray chunk_; // one chunk's room, read into again and again
    std::map<quint64, Incoming> incoming_;
};

} // namespace Tolva
