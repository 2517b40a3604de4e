// What TLS 1.3 over loopback costs a file's bytes, without the disk: 1 GiB of frames from one thread to
// another with the devices' certificates, once through the sessions the transport uses (QSslSocket, each
// side on a transport thread of its own) and once through OpenSSL reading and writing the socket itself
// (a thread per side, over one connection and over four at once), the receiver reading each frame into an
// array of its own in both. The gap is what Qt's buffering of the encrypted stream costs.
#include "Platform/Nearby/PeerListener.h"
#include "Platform/Nearby/PeerSession.h"
#include "Platform/Nearby/TransportExecutor.h"
#include "TolvaCore/Nearby/Identity/DeviceIdentity.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <QtEndian>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

using namespace Tolva::Nearby;

namespace {

constexpr qint64 mib = 1024 * 1024;
constexpr qint64 total = 1024 * mib;

struct Identities {
    DeviceIdentity sender = makeDeviceIdentity(QStringLiteral("Sender"));
    DeviceIdentity receiver = makeDeviceIdentity(QStringLiteral("Receiver"));
};

const Identities& identities()
{
    static const Identities made;
    return made;
}

TlsCredentials credentials(const DeviceIdentity& identity)
{
    return {QSslCertificate(identity.certificatePem, QSsl::Pem), QSslKey(identity.privateKeyPem, QSsl::Ec)};
}

// The transport's sessions: the sender keeps at most the transport's backlog waiting in its socket.
qint64 overSessions(qint64 frameSize)
{
    const QByteArray frame(frameSize, 'x');
    TransportExecutor receiving(QStringLiteral("bench.receiver"));
    TransportExecutor sending(QStringLiteral("bench.sender"));
    std::promise<quint16> listening;
    std::promise<qint64> arrived;
    std::unique_ptr<PeerListener> listener;
    std::unique_ptr<PeerSession> accepted;
    qint64 received = 0;
    receiving.run([&] {
        listener = std::make_unique<PeerListener>(credentials(identities().receiver), [&](std::unique_ptr<PeerSession> session) {
            accepted = std::move(session);
            QObject::connect(accepted.get(), &PeerSession::messageReceived, [&](const QByteArray& message) {
                received += message.size();
                if (received == total)
                    arrived.set_value(received);
            });
        });
        listener->listen(QHostAddress::LocalHost, 0);
        listening.set_value(listener->serverPort());
    });
    const quint16 port = listening.get_future().get();
    std::unique_ptr<PeerSession> session;
    qint64 sent = 0;
    sending.run([&] {
        session = PeerSession::connectTo(QStringLiteral("127.0.0.1"), port, credentials(identities().sender),
                                         identities().receiver.fingerprint);
        // The handshake's own writes are reported too: nothing goes before the session is ready.
        const auto pump = [&] {
            while (sent < total && session->bytesToWrite() < 4 * mib && session->send(frame))
                sent += frame.size();
        };
        QObject::connect(session.get(), &PeerSession::ready, pump);
        QObject::connect(session.get(), &PeerSession::written, pump);
    });
    std::future<qint64> arriving = arrived.get_future();
    const qint64 result = arriving.wait_for(std::chrono::minutes(2)) == std::future_status::ready ? arriving.get() : 0;
    sending.run([&] { session.reset(); });
    receiving.run([&] {
        accepted.reset();
        listener.reset();
    });
    return result;
}

struct SslContextFree {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct SslFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// TLS 1.3 only, this device's certificate, the other side's asked for and its fingerprint checked after.
std::unique_ptr<SSL_CTX, SslContextFree> context(const DeviceIdentity& identity, bool server)
{
    std::unique_ptr<SSL_CTX, SslContextFree> made(SSL_CTX_new(server ? TLS_server_method() : TLS_client_method()));
    SSL_CTX_set_min_proto_version(made.get(), TLS1_3_VERSION);
    BIO* certificate = BIO_new_mem_buf(identity.certificatePem.constData(), static_cast<int>(identity.certificatePem.size()));
    X509* x509 = PEM_read_bio_X509(certificate, nullptr, nullptr, nullptr);
    BIO_free(certificate);
    BIO* key = BIO_new_mem_buf(identity.privateKeyPem.constData(), static_cast<int>(identity.privateKeyPem.size()));
    EVP_PKEY* privateKey = PEM_read_bio_PrivateKey(key, nullptr, nullptr, nullptr);
    BIO_free(key);
    SSL_CTX_use_certificate(made.get(), x509);
    SSL_CTX_use_PrivateKey(made.get(), privateKey);
    X509_free(x509);
    EVP_PKEY_free(privateKey);
    // Self-signed: the fingerprint stands in for a chain.
    SSL_CTX_set_verify(made.get(), SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, [](int, X509_STORE_CTX*) { return 1; });
    return made;
}

bool presents(SSL* ssl, const QString& fingerprint)
{
    X509* certificate = SSL_get1_peer_certificate(ssl);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool digested = certificate && X509_digest(certificate, EVP_sha256(), digest, &length) == 1;
    X509_free(certificate);
    return digested && QByteArray(reinterpret_cast<const char*>(digest), static_cast<int>(length)).toHex() == fingerprint.toLatin1();
}

// Moves `size` bytes through `step(at, most) -> bytes moved` (SSL_read or SSL_write); false once it fails.
template <typename Step>
bool whole(qint64 size, Step&& step)
{
    for (qint64 done = 0; done < size;) {
        const int moved = step(done, static_cast<int>(size - done));
        if (moved <= 0)
            return false;
        done += moved;
    }
    return true;
}

// Reads frames from one accepted connection until `expected` bytes came; the bytes read.
qint64 receiveOne(int listening, qint64 expected)
{
    Descriptor connection{::accept(listening, nullptr, nullptr)};
    const auto made = context(identities().receiver, true);
    std::unique_ptr<SSL, SslFree> ssl(SSL_new(made.get()));
    SSL_set_fd(ssl.get(), connection.fd);
    if (connection.fd < 0 || SSL_accept(ssl.get()) != 1 || !presents(ssl.get(), identities().sender.fingerprint))
        return 0;
    const auto read = [&ssl](char* into) { return [&ssl, into](qint64 at, int most) { return SSL_read(ssl.get(), into + at, most); }; };
    qint64 received = 0;
    char head[4];
    while (received < expected && whole(sizeof(head), read(head))) {
        QByteArray message(qFromBigEndian<quint32>(head), Qt::Uninitialized);
        if (!whole(message.size(), read(message.data())))
            break;
        received += message.size();
    }
    return received;
}

// Connects and writes `bytes` in frames; the connection stays until every receiver is done, so nothing
// unread is cut off. False when it could not get through.
bool sendOne(const sockaddr_in& address, qint64 frameSize, qint64 bytes, std::latch& received)
{
    Descriptor connection{::socket(AF_INET, SOCK_STREAM, 0)};
    const auto made = context(identities().sender, false);
    std::unique_ptr<SSL, SslFree> ssl(SSL_new(made.get()));
    if (::connect(connection.fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        return false;
    SSL_set_fd(ssl.get(), connection.fd);
    if (SSL_connect(ssl.get()) != 1 || !presents(ssl.get(), identities().receiver.fingerprint))
        return false;
    QByteArray frame(4 + frameSize, 'x');
    qToBigEndian<quint32>(static_cast<quint32>(frameSize), frame.data());
    const auto write = [&](qint64 at, int most) { return SSL_write(ssl.get(), frame.constData() + at, most); };
    for (qint64 sent = 0; sent < bytes && whole(frame.size(), write); sent += frameSize) {
    }
    received.wait();
    SSL_shutdown(ssl.get());
    return true;
}

// OpenSSL on the sockets themselves over `connections` connections at once, each side of each a thread
// of its own, blocking; the bytes are shared out evenly.
qint64 overOpenSsl(qint64 frameSize, int connections)
{
    Descriptor listening{::socket(AF_INET, SOCK_STREAM, 0)};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (::bind(listening.fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listening.fd, connections) != 0 ||
        ::getsockname(listening.fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    const qint64 share = total / connections;
    std::atomic<qint64> received{0};
    std::latch done(connections);
    std::vector<std::thread> threads;
    for (int i = 0; i < connections; ++i) {
        threads.emplace_back([&] {
            received += receiveOne(listening.fd, share);
            done.count_down();
        });
        threads.emplace_back([&] {
            // One that never got through leaves a receiver waiting to accept: the listener ends that.
            if (!sendOne(address, frameSize, share, done))
                ::shutdown(listening.fd, SHUT_RDWR);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    return received;
}

void sessions(benchmark::State& state)
{
    for (auto _ : state) {
        if (overSessions(state.range(0) * 1024) != total)
            return state.SkipWithError("not every byte arrived");
    }
    state.SetBytesProcessed(state.iterations() * total);
}

void openSsl(benchmark::State& state)
{
    for (auto _ : state) {
        if (overOpenSsl(state.range(0) * 1024, static_cast<int>(state.range(1))) != total)
            return state.SkipWithError("not every byte arrived");
    }
    state.SetBytesProcessed(state.iterations() * total);
}

// Frames of 256 KiB and 1 MiB, as a file's chunks go; OpenSSL also over four connections at once.
BENCHMARK(sessions)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(openSsl)->Args({256, 1})->Args({1024, 1})->Args({1024, 4})->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks(argc, argv);
}
