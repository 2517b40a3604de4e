#pragma once

#include "Platform/Nearby/OpeningTime.h"
#include "Platform/Nearby/PeerSession.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace Tolva::Nearby {

enum class BulkError {
    connectionFailed, // no connection, or the handshake failed
    wrongPeer,        // the other side's certificate is not the one expected
    refused,          // the other side did not take the token
    frameTooLarge,    // it announced a message above the bound
    closed,           // the connection ended (or was interrupted)
};

// A connection that carries file bodies beside a session: TLS 1.3 through OpenSSL on a blocking socket,
// both sides presenting certificates, so the bytes are copied once each way instead of through Qt's
// buffers. It opens with a plain marker, which lets the listener tell it from a session before any TLS;
// then the handshake, then the connecting side's one-use token and the other side's one-byte word that
// it took it (so nothing is sent on a connection about to be refused), then frames as a session's (a 4-byte
// big-endian length, that many bytes). Used by one thread, its owner's (the one that opened it, which
// holds SIGPIPE from then on); only `interrupt` may be called from another, and wakes a blocked call.
class BulkConnection {
public:
    static constexpr QByteArrayView marker{"TLVB"};
    static constexpr qsizetype tokenSize = 16;

    // Connects, checks that the other side presents `fingerprint`, presents `token` and waits for it to
    // be taken. Blocks up to `openingTime` for each step of the opening.
    static std::unique_ptr<BulkConnection> connectTo(const QString& host, quint16 port, const TlsCredentials& credentials,
                                                     const QString& fingerprint, QByteArrayView token, OpeningTime openingTime,
                                                     BulkError& error);
    // Takes an accepted socket whose marker is still unread: reads it, handshakes and reads the token, all
    // within the one opening time however slowly the other side sends. Owns `descriptor` whatever the outcome.
    static std::unique_ptr<BulkConnection> accept(int descriptor, const TlsCredentials& credentials, OpeningTime openingTime,
                                                  BulkError& error);

    ~BulkConnection();
    BulkConnection(const BulkConnection&) = delete;
    BulkConnection& operator=(const BulkConnection&) = delete;

    // The other side's certificate fingerprint (lower-case hex SHA-256).
    const QString& peerFingerprint() const noexcept { return peerFingerprint_; }
    // The token the connecting side presented (accepting side).
    const QByteArray& token() const noexcept { return token_; }
    // Tells the connecting side its token was taken (accepting side); false once the connection is broken.
    bool admit();

    // Writes one framed message; false once the connection is broken.
    bool send(QByteArrayView message);
    // The next message, none once the connection ended or a message above `maximum` was announced.
    std::optional<QByteArray> receive(quint32 maximum, BulkError& error);
    // Whether something has come to be received, without waiting.
    bool readable() const;
    // Whether the other side has closed the connection, without waiting (it never writes after opening).
    bool peerClosed() const;
    // Any thread: shuts the socket, so a blocked call returns and everything after fails.
    void interrupt() noexcept;

private:
    struct Tls;
    BulkConnection(int descriptor, std::unique_ptr<Tls> tls);
    bool readExactly(char* into, qint64 size);
    bool writeExactly(const char* from, qint64 size);
    // Moves `size` bytes through `step(at, most) -> bytes moved` (SSL_read or SSL_write).
    template <typename Step>
    bool wholly(qint64 size, Step&& step);
    bool handshake(bool server, OpeningTime openingTime);

    const int descriptor_;
    std::unique_ptr<Tls> tls_;
    std::atomic<bool> interrupted_{false};
    QString peerFingerprint_;
    QByteArray token_;
};

} // namespace Tolva::Nearby
