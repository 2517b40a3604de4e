// The HTTP file server over loopback beside nginx serving the same folder, both read by the same plain
// client (blocking socket, one kept connection): a 1 GiB file whole, a 1 GiB range, and 1,000 files of
// 1 MiB one after another. nginx runs only where installed (/usr/sbin/nginx or on the PATH), as a child
// with its configuration, logs and temporary folders of its own, killed at the end; without it those
// cases say so and skip. Also a plain loopback writer of the same file (no HTTP), and each server's
// peak memory above where it stood while serving and, for ours, while a 2 GiB upload streams into
// staging (it must stay flat: neither downloads nor uploads hold a file in memory).
// The data is made beside the benchmark program (the build tree) and removed afterwards.
#include "TolvaCore/Nearby/FileServer/HttpFileServer.h"

#include "BenchMain.h"
#include "PatternFile.h"
#include "ProcessMemory.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <thread>

using namespace Tolva::FileServer;

namespace {

constexpr qint64 mib = 1024 * 1024;
constexpr qint64 fileSize = 1024 * mib + mib; // a range of 1 GiB fits after its first MiB
constexpr qint64 uploadSize = 2048 * mib;
constexpr int manyFiles = 1000;
constexpr qint64 smallFileSize = mib;

// A server under test: where it listens, what goes before a file's name in a path, and its process.
struct Target {
    const char* name = "";
    quint16 port = 0;
    QByteArray prefix;
    qint64 pid = 0; // 0: this process
};

struct Served {
    QString root;
    QString library;
    std::unique_ptr<HttpFileServer> server;
    HttpFileServer::Running running;
    std::unique_ptr<QProcess> nginx;
    std::optional<Target> nginxTarget;
};

Served& served()
{
    static Served instance;
    return instance;
}

Target ours()
{
    return {"tolva", served().running.port, "/" + served().running.token.toUtf8() + "/files/", 0};
}

QByteArray chunkOfBytes()
{
    QByteArray chunk(mib, Qt::Uninitialized);
    for (qsizetype i = 0; i < chunk.size(); ++i)
        chunk[i] = static_cast<char>((i * 131) >> 3);
    return chunk;
}

quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// A raw blocking client: connects, asks, and reads answers by their Content-Length, connecting again
// when the server closed after an answer.
class PlainClient {
public:
    explicit PlainClient(quint16 port) : port_(port) {}
    ~PlainClient() { disconnect(); }
    PlainClient(const PlainClient&) = delete;
    PlainClient& operator=(const PlainClient&) = delete;

    // The body's length as read (all of it dropped), or -1 when the answer did not come whole.
    qint64 get(const QByteArray& path, const QByteArray& extraHeaders = {})
    {
        if (socket_ < 0 && !connectToServer())
            return -1;
        const QByteArray request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n";
        if (::send(socket_, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size())
            return -1;
        QByteArray head;
        qsizetype end = -1;
        while ((end = head.indexOf("\r\n\r\n")) < 0) {
            const ssize_t got = ::recv(socket_, buffer_, sizeof(buffer_), 0);
            if (got <= 0)
                return -1;
            head.append(buffer_, got);
        }
        const QByteArray lowered = head.left(end).toLower();
        const qsizetype at = lowered.indexOf("content-length:");
        if (at < 0)
            return -1;
        const qint64 length = lowered.mid(at + 15, lowered.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        qint64 remaining = length - (head.size() - end - 4);
        while (remaining > 0) {
            const ssize_t got = ::recv(socket_, buffer_, size_t(std::min<qint64>(remaining, sizeof(buffer_))), 0);
            if (got <= 0)
                return -1;
            remaining -= got;
        }
        if (lowered.contains("connection: close"))
            disconnect();
        return length;
    }

private:
    bool connectToServer()
    {
        socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port_);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
            disconnect();
            return false;
        }
        return true;
    }
    void disconnect()
    {
        if (socket_ >= 0)
            ::close(socket_);
        socket_ = -1;
    }

    quint16 port_;
    int socket_ = -1;
    char buffer_[256 * 1024];
};

QString nginxProgram()
{
    const QString found = QStandardPaths::findExecutable(QStringLiteral("nginx"));
    if (!found.isEmpty())
        return found;
    return QFile::exists(QStringLiteral("/usr/sbin/nginx")) ? QStringLiteral("/usr/sbin/nginx") : QString();
}

// nginx in the foreground in one process, serving the library with sendfile; none where it is missing
// or does not answer.
bool startNginx()
{
    Served& s = served();
    const QString program = nginxProgram();
    const quint16 port = freePort();
    if (program.isEmpty() || port == 0)
        return false;
    const QString dir = s.root + QStringLiteral("/nginx");
    QDir().mkpath(dir);
    QString config = QStringLiteral(R"(daemon off;
master_process off;
worker_processes 1;
pid %1/nginx.pid;
error_log %1/error.log;
events { worker_connections 256; }
http {
    access_log off;
    client_body_temp_path %1/body;
    proxy_temp_path %1/proxy;
    fastcgi_temp_path %1/fastcgi;
    uwsgi_temp_path %1/uwsgi;
    scgi_temp_path %1/scgi;
    sendfile on;
    tcp_nopush on;
    keepalive_requests 100000;
    default_type application/octet-stream;
    server {
        listen 127.0.0.1:%2;
        root %3;
    }
}
)")
                         .arg(dir)
                         .arg(port)
                         .arg(s.library);
    QFile file(dir + QStringLiteral("/nginx.conf"));
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0)
        return false;
    file.close();
    s.nginx = std::make_unique<QProcess>();
    s.nginx->setProcessChannelMode(QProcess::ForwardedChannels);
    s.nginx->start(program, {QStringLiteral("-e"), dir + QStringLiteral("/error.log"), QStringLiteral("-p"), dir,
                             QStringLiteral("-c"), dir + QStringLiteral("/nginx.conf")});
    if (!s.nginx->waitForStarted(5000))
        return false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(100)) {
            s.nginxTarget = Target{"nginx", port, "/", s.nginx->processId()};
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool setUp()
{
    Served& s = served();
    s.root = QCoreApplication::applicationDirPath() + QStringLiteral("/file-server-bench-data");
    QDir(s.root).removeRecursively();
    s.library = s.root + QStringLiteral("/Music");
    QDir().mkpath(s.library + QStringLiteral("/many"));
    const QByteArray chunk = chunkOfBytes();
    if (!BenchSupport::writeChunks(s.library + "/big.flac", fileSize, chunk))
        return false;
    for (int i = 0; i < manyFiles; ++i) {
        if (!BenchSupport::writeChunks(s.library + QStringLiteral("/many/%1.flac").arg(i), smallFileSize, chunk))
            return false;
    }
    HttpFileServer::Options options;
    options.port = 0;
    options.uploadLimit = 2 * uploadSize;
    options.libraryFolder = [folder = s.library]() -> std::optional<QString> { return folder; };
    s.server = std::make_unique<HttpFileServer>(options);
    std::optional<std::optional<HttpFileServer::Running>> started;
    s.server->start([&](std::optional<HttpFileServer::Running> running) { started = running; });
    while (!started)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    if (!*started)
        return false;
    s.running = **started;
    if (!startNginx())
        qInfo("nginx is not installed or did not start: its cases are skipped");
    return true;
}

void tearDown()
{
    Served& s = served();
    if (s.nginx) {
        s.nginx->terminate();
        if (!s.nginx->waitForFinished(5000))
            s.nginx->kill();
        s.nginx->waitForFinished(5000);
        s.nginx.reset();
    }
    s.server.reset();
    QDir(s.root).removeRecursively();
}

std::optional<Target> target(benchmark::State& state)
{
    if (state.range(0) == 0)
        return ours();
    if (!served().nginxTarget)
        state.SkipWithError("nginx is not installed here");
    return served().nginxTarget;
}

// Reads `bodyBytes` per iteration through `fetch`, reporting the server's peak memory above its start.
template <typename Fetch>
void measure(benchmark::State& state, const Target& server, qint64 bodyBytes, Fetch fetch)
{
    state.SetLabel(server.name);
    qint64 worst = 0;
    for (auto _ : state) {
        const qint64 before = BenchSupport::resetPeak(server.pid);
        if (!fetch()) {
            state.SkipWithError("short answer");
            return;
        }
        worst = std::max(worst, BenchSupport::statusKiB(server.pid, "VmHWM:") - before);
    }
    state.SetBytesProcessed(state.iterations() * bodyBytes);
    state.counters["serverPeakRssDeltaMiB"] = double(worst) / 1024.0;
}

void serveWholeFile(benchmark::State& state)
{
    const std::optional<Target> server = target(state);
    if (!server)
        return;
    PlainClient client(server->port);
    measure(state, *server, fileSize, [&] { return client.get(server->prefix + "big.flac") == fileSize; });
}

void serveRange(benchmark::State& state)
{
    const std::optional<Target> server = target(state);
    if (!server)
        return;
    PlainClient client(server->port);
    const QByteArray range = "Range: bytes=" + QByteArray::number(mib) + "-" + QByteArray::number(mib + 1024 * mib - 1) + "\r\n";
    measure(state, *server, 1024 * mib, [&] { return client.get(server->prefix + "big.flac", range) == 1024 * mib; });
}

void serveManyFiles(benchmark::State& state)
{
    const std::optional<Target> server = target(state);
    if (!server)
        return;
    PlainClient client(server->port);
    measure(state, *server, manyFiles * smallFileSize, [&] {
        for (int i = 0; i < manyFiles; ++i) {
            if (client.get(server->prefix + "many/" + QByteArray::number(i) + ".flac") != smallFileSize)
                return false;
        }
        return true;
    });
}

// Reads the whole answer, keeping none of it; the byte count.
qint64 drain(QTcpSocket& socket)
{
    char buffer[256 * 1024];
    qint64 total = 0;
    while (socket.state() == QAbstractSocket::ConnectedState || socket.bytesAvailable() > 0) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(10000))
            break;
        const qint64 got = socket.read(buffer, sizeof(buffer));
        if (got <= 0)
            break;
        total += got;
    }
    return total;
}

// The peak resident size of the whole process (client and server) above where it stood before the upload.
void uploadMemory(benchmark::State& state)
{
    const QByteArray head = "--b\r\nContent-Disposition: form-data; name=\"files\"; filename=\"upload.flac\"\r\n\r\n";
    const QByteArray tail = "\r\n--b--\r\n";
    const QByteArray chunk = chunkOfBytes();
    const QByteArray request = "POST /" + served().running.token.toUtf8() +
                               "/upload HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=b\r\nContent-Length: " +
                               QByteArray::number(head.size() + uploadSize + tail.size()) + "\r\n\r\n" + head;
    qint64 worst = 0;
    for (auto _ : state) {
        const qint64 before = BenchSupport::resetPeak(0);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, served().running.port);
        if (!socket.waitForConnected(5000)) {
            state.SkipWithError("cannot connect");
            return;
        }
        socket.write(request);
        for (qint64 sent = 0; sent < uploadSize; sent += chunk.size()) {
            socket.write(chunk);
            while (socket.bytesToWrite() > 4 * mib)
                socket.waitForBytesWritten(10000);
        }
        socket.write(tail);
        drain(socket);
        worst = std::max(worst, BenchSupport::statusKiB(0, "VmHWM:") - before);
        QDir(served().library + "/.tolva-received").removeRecursively();
    }
    state.SetBytesProcessed(state.iterations() * uploadSize);
    state.counters["peakRssDeltaMiB"] = double(worst) / 1024.0;
}

// The yardstick: the same file written raw to a loopback connection by a thread that only reads and
// writes, read by the same kind of client.
void plainLoopback(benchmark::State& state)
{
    QTcpServer listener;
    if (!listener.listen(QHostAddress::LocalHost)) {
        state.SkipWithError("cannot listen");
        return;
    }
    const QString path = served().library + "/big.flac";
    for (auto _ : state) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, listener.serverPort());
        if (!listener.waitForNewConnection(5000)) {
            state.SkipWithError("no connection");
            return;
        }
        const int descriptor = static_cast<int>(listener.nextPendingConnection()->socketDescriptor());
        // Qt made it non-blocking; the writer blocks as a plain server would.
        ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
        std::thread writer([descriptor, path] {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return;
            QByteArray buffer(int(mib), Qt::Uninitialized);
            for (qint64 got; (got = file.read(buffer.data(), buffer.size())) > 0;) {
                for (qint64 at = 0; at < got;) {
                    const ssize_t sent = ::send(descriptor, buffer.constData() + at, size_t(got - at), MSG_NOSIGNAL);
                    if (sent <= 0)
                        return;
                    at += sent;
                }
            }
            ::shutdown(descriptor, SHUT_WR);
        });
        socket.waitForConnected(5000);
        const qint64 received = drain(socket);
        writer.join();
        if (received < fileSize) {
            state.SkipWithError("short answer");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * fileSize);
}

// Argument 0: our server; 1: nginx.
BENCHMARK(plainLoopback)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(serveWholeFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(serveRange)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(serveManyFiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(uploadMemory)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks(argc, argv, {setUp, tearDown});
}
