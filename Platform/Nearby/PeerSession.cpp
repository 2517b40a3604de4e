/*
 * Runs one session of framed messages over a TLS 1.3 socket. connectTo and accept return before
 * the handshake has ended; onSslErrors and onEncrypted then decide whether the other side's
 * certificate will do, and ready_ opens the way for send and onReadyRead. Socket errors, a
 * disconnect, a refused certificate and close() all meet in fail, which aborts the socket and
 * reports the first reason alone.
 */
#include "Platform/Nearby/PeerSession.h"

#include "Platform/Nearby/CertificateFingerprint.h"

#include <QSslConfiguration>

namespace Tolva::Nearby {
namespace {

// A self-signed device certificate raises these and nothing else; the fingerprint check stands in for
// a chain.
bool acceptableForPinning(const QSslError& error)
{
    switch (error.error()) {
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::CertificateUntrusted:
    case QSslError::HostNameMismatch:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
        return true;
    default:
        return false;
    }
}

} // namespace

PeerSession::PeerSession(const TlsCredentials& credentials, QString pinnedFingerprint)
    : socket_(std::make_unique<QSslSocket>()), pinnedFingerprint_(std::move(pinnedFingerprint))
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setProtocol(QSsl::TlsV1_3);
    configuration.setLocalCertificate(credentials.certificate);
    configuration.setPrivateKey(credentials.privateKey);
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // With no authorities to trust, a certificate signed by a public one stands no better than a
    // self-signed one: both raise errors for onSslErrors to sort.
    configuration.setCaCertificates({});
    socket_->setSslConfiguration(configuration);
    connect(socket_.get(), &QSslSocket::encrypted, this, &PeerSession::onEncrypted);
    connect(socket_.get(), &QSslSocket::sslErrors, this, &PeerSession::onSslErrors);
    connect(socket_.get(), &QSslSocket::readyRead, this, &PeerSession::onReadyRead);
    connect(socket_.get(), &QSslSocket::encryptedBytesWritten, this, &PeerSession::written);
    connect(socket_.get(), &QSslSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError) { fail(ready_ ? SessionError::closed : SessionError::connectionFailed); });
    connect(socket_.get(), &QSslSocket::disconnected, this, [this] { fail(SessionError::closed); });
}

PeerSession::~PeerSession()
{
    // abort can emit disconnected, which would otherwise run fail() and emit failed from an object
    // being destroyed.
    socket_->disconnect(this);
    socket_->abort();
}

std::unique_ptr<PeerSession> PeerSession::connectTo(const QString& host, quint16 port, const TlsCredentials& credentials,
                                                    const QString& pinnedFingerprint)
{
    std::unique_ptr<PeerSession> session(new PeerSession(credentials, pinnedFingerprint));
    session->socket_->connectToHostEncrypted(host, port);
    return session;
}

std::unique_ptr<PeerSession> PeerSession::accept(qintptr descriptor, const TlsCredentials& credentials)
{
    std::unique_ptr<PeerSession> session(new PeerSession(credentials, {}));
    if (!session->socket_->setSocketDescriptor(descriptor)) {
        // Set without emitting failed, since nobody can be connected to the new session yet; send
        // then answers false.
        session->failed_ = true;
        return session;
    }
    session->socket_->startServerEncryption();
    return session;
}

void PeerSession::onSslErrors(const QList<QSslError>& errors)
{
    for (const QSslError& error : errors) {
        // One error outside the list, such as an expired certificate, leaves all of them standing,
        // even when the others are acceptable.
        if (!acceptableForPinning(error))
            return; // the handshake fails and errorOccurred reports it
    }
    socket_->ignoreSslErrors(errors);
}

void PeerSession::onEncrypted()
{
    if (socket_->sessionProtocol() != QSsl::TlsV1_3)
        return fail(SessionError::notTls13);
    const QSslCertificate certificate = socket_->peerCertificate();
    if (certificate.isNull())
        return fail(SessionError::noCertificate);
    // Kept before the pin is checked, so a handler of failed(wrongPeer) can still read which
    // certificate came. The pin is compared as an exact string and must be written the way
    // certificateFingerprint writes it.
    peerFingerprint_ = certificateFingerprint(certificate.toDer());
    if (!pinnedFingerprint_.isEmpty() && peerFingerprint_ != pinnedFingerprint_)
        return fail(SessionError::wrongPeer);
    ready_ = true;
    emit ready();
    // Data that came in before ready_ was set was passed over by onReadyRead and may bring no
    // further signal, so it is read now, after handlers of ready() have had their turn.
    if (socket_->bytesAvailable() > 0)
        onReadyRead();
}

void PeerSession::onReadyRead()
{
    if (!ready_ || failed_)
        return;
    // Each message is read from the socket into an array of its own, not gathered and cut again.
    while (std::optional<QByteArray> message = reader_.readFrom(*socket_)) {
        emit messageReceived(*message);
        // A handler may have called close(), which ends the loop here. It must not delete the
        // session on the spot, because this loop still uses it.
        if (failed_)
            return;
    }
    if (reader_.error())
        fail(SessionError::frameTooLarge);
}

// True means the socket took the message, not that the other side has it; written() and
// bytesToWrite() show the progress.
bool PeerSession::send(const QByteArray& message)
{
    if (!ready_ || failed_)
        return false;
    // The message goes in after its head as it is: the socket keeps a large one shared, uncopied.
    return socket_->write(FrameReader::head(message.size())) >= 0 && socket_->write(message) >= 0;
}

void PeerSession::close()
{
    fail(SessionError::closed);
}

void PeerSession::fail(SessionError error)
{
    if (failed_)
        return;
    // Both flags change before abort, whose disconnected signal can come straight back into fail()
    // and must find failed_ set, or the session would report twice.
    failed_ = true;
    ready_ = false;
    socket_->abort();
    emit failed(error);
}

} // namespace Tolva::Nearby
