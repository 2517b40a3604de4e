#pragma once

#include "Platform/Nearby/FrameReader.h"
#include "Platform/Nearby/OpeningSlots.h"

#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

#include <memory>

namespace Tolva::Nearby {

// What this device presents on every session.
struct TlsCredentials {
    QSslCertificate certificate;
    QSslKey privateKey;
};

enum class SessionError {
    connectionFailed, // no connection, or the TLS handshake failed
    notTls13,         // the other side would not speak TLS 1.3
    noCertificate,    // the other side presented no certificate
    wrongPeer,        // its certificate is not the one pinned for it
    frameTooLarge,    // it announced a message above the bound
    closed,           // the connection ended
};

// One TLS 1.3 session with a nearby device, both sides presenting certificates. Self-signed certificates
// are expected; a device is who its certificate's fingerprint says, checked against the pin when one is
// given. Messages are framed and bounded. Lives on the thread that made it (its socket's).
class PeerSession : public QObject {
    Q_OBJECT
public:
    // Connects to a device at an address; `pinnedFingerprint` empty accepts any certificate, to be
    // confirmed by the user before anything is trusted.
    static std::unique_ptr<PeerSession> connectTo(const QString& host, quint16 port, const TlsCredentials& credentials,
                                                  const QString& pinnedFingerprint = {});
    // Takes an accepted connection (listener side).
    static std::unique_ptr<PeerSession> accept(qintptr descriptor, const TlsCredentials& credentials);

    ~PeerSession() override;

    bool isReady() const noexcept { return ready_; }
    // The other side's certificate fingerprint, once ready.
    const QString& peerFingerprint() const noexcept { return peerFingerprint_; }
    QSslCertificate peerCertificate() const { return socket_->peerCertificate(); }
    QHostAddress peerAddress() const { return socket_->peerAddress(); }

    // The largest message taken from the other side from now on; a larger one ends the session.
    void setMaximumMessage(quint32 bytes) noexcept { reader_.setMaximumFrame(bytes); }

    // Keeps the listener's opening slot until the session is through its opening (or goes).
    void holdWhileOpening(OpeningSlots::Slot opening) { opening_ = std::move(opening); }
    void endOpening() noexcept { opening_.release(); }

    // False when the session is not ready.
    bool send(const QByteArray& message);
    // Bytes handed to send() that have not reached the network yet.
    qint64 bytesToWrite() const { return socket_->bytesToWrite() + socket_->encryptedBytesToWrite(); }
    void close();

signals:
    void ready();
    void messageReceived(const QByteArray& message);
    void failed(Tolva::Nearby::SessionError error);
    // Some of what was sent has reached the network.
    void written();

private:
    PeerSession(const TlsCredentials& credentials, QString pinnedFingerprint);
    void onEncrypted();
    void onSslErrors(const QList<QSslError>& errors);
    void onReadyRead();
    void fail(SessionError error);

    std::unique_ptr<QSslSocket> socket_;
    FrameReader reader_;
    QString pinnedFingerprint_;
    QString peerFingerprint_;
    OpeningSlots::Slot opening_;
    bool ready_ = false;
    bool failed_ = false;
};

} // namespace Tolva::Nearby
