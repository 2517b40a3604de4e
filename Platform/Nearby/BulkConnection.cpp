#include "Platform/Nearby/BulkConnection.h"

#include "Platform/Nearby/CertificateFingerprint.h"

#include <QtEndian>

#include <cerrno>
#include <chrono>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace Tolva::Nearby {

// Named outside the file's own namespace: the connection's parts hold them.
struct BulkContextFree {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct BulkSslFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};
struct BulkBioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct BulkX509Free {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct BulkKeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

namespace {

// The accepting side's word that it took the token.
constexpr char admitted = '\1';

std::unique_ptr<BIO, BulkBioFree> memoryOf(const QByteArray& bytes)
{
    return std::unique_ptr<BIO, BulkBioFree>(BIO_new_mem_buf(bytes.constData(), static_cast<int>(bytes.size())));
}

// TLS 1.3 only, this device's certificate, the other side's demanded; a self-signed one passes the
// chain check, its fingerprint is what is checked after.
std::unique_ptr<SSL_CTX, BulkContextFree> makeContext(const TlsCredentials& credentials, bool server)
{
    std::unique_ptr<SSL_CTX, BulkContextFree> context(SSL_CTX_new(server ? TLS_server_method() : TLS_client_method()));
    if (!context)
        return nullptr;
    const QByteArray certificatePem = credentials.certificate.toPem();
    const QByteArray keyPem = credentials.privateKey.toPem();
    const std::unique_ptr<X509, BulkX509Free> certificate(PEM_read_bio_X509(memoryOf(certificatePem).get(), nullptr, nullptr, nullptr));
    const std::unique_ptr<EVP_PKEY, BulkKeyFree> key(PEM_read_bio_PrivateKey(memoryOf(keyPem).get(), nullptr, nullptr, nullptr));
    if (!certificate || !key || SSL_CTX_set_min_proto_version(context.get(), TLS1_3_VERSION) != 1 ||
        SSL_CTX_use_certificate(context.get(), certificate.get()) != 1 || SSL_CTX_use_PrivateKey(context.get(), key.get()) != 1)
        return nullptr;
    // AES-128-GCM first: as strong as TLS 1.3 asks, and a fifth cheaper per byte than AES-256, OpenSSL's
    // default (5.7 against 4.7 GB/s on one core).
    SSL_CTX_set_ciphersuites(context.get(), "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256");
    // Nothing is resumed, and no ticket arrives after the handshake to be mistaken for a message.
    SSL_CTX_set_num_tickets(context.get(), 0);
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, [](int, X509_STORE_CTX*) { return 1; });
    return context;
}

QString fingerprintOf(SSL* ssl)
{
    const std::unique_ptr<X509, BulkX509Free> certificate(SSL_get1_peer_certificate(ssl));
    return certificate ? certificateFingerprint(certificateDer(certificate.get())) : QString();
}

// OpenSSL writes the socket itself, and a write to a connection the other side closed raises SIGPIPE,
// which would end the process: the thread that owns a connection holds the signal from then on, so the
// write fails instead. Only connections' threads own them.
void holdBrokenPipe()
{
    thread_local bool held = false;
    if (std::exchange(held, true))
        return;
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

// Sets how long one blocking call may wait: each step of the opening at most the opening time.
void setWaits(int descriptor, timeval limit)
{
    ::setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    ::setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
}

// Small messages (a file's end, the receipt written back) go at once instead of waiting on the other
// side's delayed acknowledgement.
void sendAtOnce(int descriptor)
{
    const int noDelay = 1;
    ::setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay));
}

void limitWaits(int descriptor, OpeningTime openingTime)
{
    sendAtOnce(descriptor);
    const int ms = openingTime.milliseconds();
    setWaits(descriptor, timeval{ms / 1000, (ms % 1000) * 1000});
}

// Once open, a connection waits on the other side as long as it takes (a zero timeval is no limit).
void liftWaits(int descriptor)
{
    setWaits(descriptor, timeval{0, 0});
}

void setBlocking(int descriptor, bool blocking)
{
    const int flags = ::fcntl(descriptor, F_GETFL);
    ::fcntl(descriptor, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

// Waits until the socket is ready for `events`; false once the deadline passed.
bool awaitSocket(int descriptor, short events, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd watched{descriptor, events, 0};
        const int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0;
    }
}

// Reads exactly `size` plain bytes from the non-blocking socket by the deadline.
bool receivePlain(int descriptor, char* into, qsizetype size, std::chrono::steady_clock::time_point deadline)
{
    for (qsizetype done = 0; done < size;) {
        const ssize_t got = ::recv(descriptor, into + done, size - done, 0);
        if (got > 0)
            done += got;
        else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) || !awaitSocket(descriptor, POLLIN, deadline))
            return false;
    }
    return true;
}

// Runs one OpenSSL call on the non-blocking socket until it succeeds, waiting for the socket as it asks;
// false when it fails or the deadline passes first.
template <typename Call>
bool untilDone(SSL* ssl, int descriptor, std::chrono::steady_clock::time_point deadline, Call&& call)
{
    for (;;) {
        const int result = call();
        if (result > 0)
            return true;
        const int reason = SSL_get_error(ssl, result);
        const short events = reason == SSL_ERROR_WANT_READ ? POLLIN : reason == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
        if (events == 0 || !awaitSocket(descriptor, events, deadline)) {
            ERR_clear_error();
            return false;
        }
    }
}

int connectedSocket(const QString& host, quint16 port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &found) != 0)
        return -1;
    int descriptor = -1;
    for (addrinfo* at = found; at && descriptor < 0; at = at->ai_next) {
        descriptor = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
        if (descriptor >= 0 && ::connect(descriptor, at->ai_addr, at->ai_addrlen) != 0) {
            ::close(descriptor);
            descriptor = -1;
        }
    }
    ::freeaddrinfo(found);
    return descriptor;
}

} // namespace

struct BulkConnection::Tls {
    std::unique_ptr<SSL_CTX, BulkContextFree> context;
    std::unique_ptr<SSL, BulkSslFree> ssl;
};

BulkConnection::BulkConnection(int descriptor, std::unique_ptr<Tls> tls) : descriptor_(descriptor), tls_(std::move(tls)) {}

BulkConnection::~BulkConnection()
{
    // No closing alert: it could wait on a peer that stopped reading. Files carry their own end.
    tls_.reset();
    ::close(descriptor_);
}

bool BulkConnection::handshake(bool server, OpeningTime openingTime)
{
    tls_->ssl.reset(SSL_new(tls_->context.get()));
    if (!tls_->ssl || SSL_set_fd(tls_->ssl.get(), descriptor_) != 1)
        return false;
    limitWaits(descriptor_, openingTime);
    if ((server ? SSL_accept(tls_->ssl.get()) : SSL_connect(tls_->ssl.get())) != 1 || SSL_version(tls_->ssl.get()) != TLS1_3_VERSION) {
        ERR_clear_error();
        return false;
    }
    peerFingerprint_ = fingerprintOf(tls_->ssl.get());
    return !peerFingerprint_.isEmpty();
}

std::unique_ptr<BulkConnection> BulkConnection::connectTo(const QString& host, quint16 port, const TlsCredentials& credentials,
                                                          const QString& fingerprint, QByteArrayView token, OpeningTime openingTime,
                                                          BulkError& error)
{
    error = BulkError::connectionFailed;
    holdBrokenPipe();
    auto context = makeContext(credentials, false);
    const int descriptor = context ? connectedSocket(host, port) : -1;
    if (descriptor < 0)
        return nullptr;
    std::unique_ptr<BulkConnection> connection(new BulkConnection(descriptor, std::make_unique<Tls>(Tls{std::move(context), nullptr})));
    limitWaits(descriptor, openingTime);
    if (::send(descriptor, marker.data(), marker.size(), MSG_NOSIGNAL) != marker.size() || !connection->handshake(false, openingTime))
        return nullptr;
    if (fingerprint.isEmpty() || connection->peerFingerprint_ != fingerprint) {
        error = BulkError::wrongPeer;
        return nullptr;
    }
    if (token.size() != tokenSize || !connection->writeExactly(token.data(), token.size()))
        return nullptr;
    char taken = 0;
    if (!connection->readExactly(&taken, 1) || taken != admitted) {
        error = BulkError::refused;
        return nullptr;
    }
    liftWaits(descriptor);
    return connection;
}

std::unique_ptr<BulkConnection> BulkConnection::accept(int descriptor, const TlsCredentials& credentials, OpeningTime openingTime,
                                                       BulkError& error)
{
    error = BulkError::connectionFailed;
    holdBrokenPipe();
    std::unique_ptr<BulkConnection> connection(
        new BulkConnection(descriptor, std::make_unique<Tls>(Tls{makeContext(credentials, true), nullptr})));
    // The whole opening, however the other side doles it out, ends by one deadline: a step-by-step limit
    // would let a byte a second hold the connection (and its thread) for ever.
    const auto deadline = std::chrono::steady_clock::now() + openingTime.value();
    setBlocking(descriptor, false);
    char opening[marker.size()];
    if (!connection->tls_->context || !receivePlain(descriptor, opening, sizeof(opening), deadline) ||
        QByteArrayView(opening, sizeof(opening)) != marker)
        return nullptr;
    connection->tls_->ssl.reset(SSL_new(connection->tls_->context.get()));
    SSL* ssl = connection->tls_->ssl.get();
    if (!ssl || SSL_set_fd(ssl, descriptor) != 1 || !untilDone(ssl, descriptor, deadline, [&] { return SSL_accept(ssl); }) ||
        SSL_version(ssl) != TLS1_3_VERSION)
        return nullptr;
    connection->peerFingerprint_ = fingerprintOf(ssl);
    if (connection->peerFingerprint_.isEmpty())
        return nullptr;
    connection->token_.resize(tokenSize);
    for (qsizetype done = 0; done < tokenSize;) {
        int moved = 0;
        if (!untilDone(ssl, descriptor, deadline, [&] {
                moved = SSL_read(ssl, connection->token_.data() + done, static_cast<int>(tokenSize - done));
                return moved;
            }))
            return nullptr;
        done += moved;
    }
    setBlocking(descriptor, true); // with no wait limit: the opening set none
    sendAtOnce(descriptor);
    return connection;
}

bool BulkConnection::admit()
{
    return writeExactly(&admitted, 1);
}

bool BulkConnection::readExactly(char* into, qint64 size)
{
    return wholly(size, [&](qint64 at, int most) { return SSL_read(tls_->ssl.get(), into + at, most); });
}

bool BulkConnection::writeExactly(const char* from, qint64 size)
{
    return wholly(size, [&](qint64 at, int most) { return SSL_write(tls_->ssl.get(), from + at, most); });
}

template <typename Step>
bool BulkConnection::wholly(qint64 size, Step&& step)
{
    for (qint64 done = 0; done < size;) {
        const int moved = step(done, static_cast<int>(std::min<qint64>(size - done, 1 << 30)));
        if (moved <= 0 || interrupted_) {
            ERR_clear_error();
            return false;
        }
        done += moved;
    }
    return true;
}

bool BulkConnection::send(QByteArrayView message)
{
    char head[4];
    qToBigEndian<quint32>(static_cast<quint32>(message.size()), head);
    return writeExactly(head, sizeof(head)) && writeExactly(message.data(), message.size());
}

std::optional<QByteArray> BulkConnection::receive(quint32 maximum, BulkError& error)
{
    error = BulkError::closed;
    char head[4];
    if (!readExactly(head, sizeof(head)))
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(head);
    if (length > maximum) {
        error = BulkError::frameTooLarge;
        return std::nullopt;
    }
    QByteArray message(length, Qt::Uninitialized);
    if (!readExactly(message.data(), length))
        return std::nullopt;
    return message;
}

bool BulkConnection::readable() const
{
    if (SSL_pending(tls_->ssl.get()) > 0)
        return true;
    pollfd watched{descriptor_, POLLIN, 0};
    return ::poll(&watched, 1, 0) > 0 && (watched.revents & POLLIN) != 0;
}

bool BulkConnection::peerClosed() const
{
    pollfd watched{descriptor_, POLLRDHUP, 0};
    return ::poll(&watched, 1, 0) != 0 && (watched.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void BulkConnection::interrupt() noexcept
{
    interrupted_ = true;
    ::shutdown(descriptor_, SHUT_RDWR);
}

} // namespace Tolva::Nearby
