// The HTTP file server over loopback: a 1 GiB file whole and as a 1 GiB range (throughput as the client
// reads it), beside a plain loopback writer of the same file (no HTTP, no checks: the yardstick where no
// nginx is installed), and the peak memory added while a 2 GiB upload streams into staging and while the
// downloads run (it must stay flat: neither downloads nor uploads hold a file in memory).
#include "TolvaCore/Nearby/FileServer/HttpFileServer.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <fcntl.h>
#include <sys/socket.h>

#include <thread>

#include <optional>

using namespace Tolva::FileServer;

namespace {

constexpr qint64 mib = 1024 * 1024;
constexpr qint64 fileSize = 1024 * mib + mib; // a range of 1 GiB fits after its first MiB
constexpr qint64 uploadSize = 2048 * mib;

struct Served {
    QString library;
    std::unique_ptr<HttpFileServer> server;
    HttpFileServer::Running running;
};

Served& served()
{
    static Served instance;
    return instance;
}

QByteArray chunkOfBytes()
{
    QByteArray chunk(mib, Qt::Uninitialized);
    for (qsizetype i = 0; i < chunk.size(); ++i)
        chunk[i] = static_cast<char>((i * 131) >> 3);
    return chunk;
}

bool setUp()
{
    Served& s = served();
    s.library = QDir::homePath() + "/Music";
    QDir().mkpath(s.library);
    QFile file(s.library + "/big.flac");
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray chunk = chunkOfBytes();
    for (qint64 written = 0; written < fileSize; written += chunk.size())
        file.write(chunk);
    file.close();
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
    return true;
}

void tearDown()
{
    served().server.reset();
    QDir(served().library).removeRecursively();
}

QTcpSocket* connectToServer(QTcpSocket& socket)
{
    socket.connectToHost(QHostAddress::LocalHost, served().running.port);
    return socket.waitForConnected(5000) ? &socket : nullptr;
}

// Reads the whole answer, keeping none of it; the body's byte count.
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

qint64 statusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// The peak resident size starts again from the current size; the size now, in KiB.
qint64 resetPeak()
{
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (reset.open(QIODevice::WriteOnly))
        reset.write("5");
    return statusKiB("VmRSS:");
}

void download(benchmark::State& state, const QByteArray& extraHeaders, qint64 expectedBody)
{
    qint64 worst = 0;
    const QByteArray request = "GET /" + served().running.token.toUtf8() + "/files/big.flac HTTP/1.1\r\n" + extraHeaders + "\r\n";
    for (auto _ : state) {
        QTcpSocket socket;
        if (!connectToServer(socket)) {
            state.SkipWithError("cannot connect");
            return;
        }
        const qint64 before = resetPeak();
        socket.write(request);
        const qint64 received = drain(socket);
        if (received < expectedBody) {
            state.SkipWithError("short answer");
            return;
        }
        worst = std::max(worst, statusKiB("VmHWM:") - before);
    }
    state.SetBytesProcessed(state.iterations() * expectedBody);
    state.counters["peakRssDeltaMiB"] = double(worst) / 1024.0;
}

void serveWholeFile(benchmark::State& state)
{
    download(state, {}, fileSize);
}

void serveRange(benchmark::State& state)
{
    download(state, "Range: bytes=" + QByteArray::number(mib) + "-" + QByteArray::number(mib + 1024 * mib - 1) + "\r\n", 1024 * mib);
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
        const qint64 before = resetPeak();
        QTcpSocket socket;
        if (!connectToServer(socket)) {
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
        worst = std::max(worst, statusKiB("VmHWM:") - before);
        QDir(served().library + "/.tolva-received").removeRecursively();
    }
    state.SetBytesProcessed(state.iterations() * uploadSize);
    state.counters["peakRssDeltaMiB"] = double(worst) / 1024.0;
}

// The yardstick: the same file written raw to a loopback connection by a thread that only reads and
// writes, read by the same client.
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

BENCHMARK(plainLoopback)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(serveWholeFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(serveRange)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(uploadMemory)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks(argc, argv, {setUp, tearDown});
}
