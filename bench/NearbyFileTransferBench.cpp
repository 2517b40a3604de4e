// Song files between two devices' transports in one process over loopback: 1 GiB as one file and as
// 1,000 files of 1 MiB, sent as session resources over TLS 1.3 (their bodies over the session itself, and
// over four bulk connections beside it) and fetched over HTTP from the file server with four connections, each against `cp` copying the same files on the same disk. The data is made
// beside the benchmark program (the build tree) and removed afterwards.
#include "TolvaCore/Nearby/FileServer/HttpFileServer.h"
#include "TolvaCore/Nearby/Files/HttpDownloads.h"
#include "TolvaCore/Nearby/Identity/DeviceIdentity.h"
#include "TolvaCore/Nearby/Transport/MultipeerCommunicator.h"

#include "BenchMain.h"
#include "PatternFile.h"
#include "SpinUntil.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <memory>
#include <utility>

using namespace Tolva::Multipeer;

namespace {

using BenchSupport::spinUntil;

constexpr qint64 mib = 1024 * 1024;
// 1 GiB, or 1,073,741,824 bytes. It sizes the single file, is split among the many, and is the
// amount each benchmark reports per iteration.
constexpr qint64 total = 1024 * mib;
constexpr int manyFiles = 1000;

// State shared by setup, the receivers' callbacks and the benchmarks. The two peers are the
// sender's view of the two receivers, and choosing one of them decides how a session transfer
// travels.
struct Bench {
    QString root;
    std::unique_ptr<MultipeerCommunicator> sender;
    std::unique_ptr<MultipeerCommunicator> receiver;
    Peer receiverPeer;
    // A receiver that offers no bulk connections: files come over the session alone.
    std::unique_ptr<MultipeerCommunicator> sessionReceiver;
    Peer sessionReceiverPeer;
    // Counts every resource that ended, whereas whole counts just those that ended with a stored
    // path. Comparing both with the number sent tells a failed file from one still on its way.
    int finished = 0;
    int whole = 0;
    std::unique_ptr<Tolva::FileServer::HttpFileServer> server;
    QUrl serverBase;
    QStringList received; // removed after each timed copy, as cp's copy is
};

Bench& bench()
{
    // Built on first use and shared by all callers, which lets the callbacks below reach it
    // without capturing anything.
    static Bench instance;
    return instance;
}

// This and staging read root at the time of the call, so they give proper paths only once setUp
// has assigned it.
QString source() { return bench().root + QStringLiteral("/Music"); }
QString staging() { return bench().root + QStringLiteral("/staging"); }

bool setUp()
{
    Bench& b = bench();
    b.root = QCoreApplication::applicationDirPath() + QStringLiteral("/nearby-bench-data");
    // Clears whatever an interrupted earlier run left behind, so that the data starts from an
    // empty folder.
    QDir(b.root).removeRecursively();
    QDir().mkpath(source() + QStringLiteral("/many"));
    if (!BenchSupport::writePatternFile(source() + QStringLiteral("/one.flac"), total))
        return false;
    for (int i = 0; i < manyFiles; ++i) {
        // Integer division makes each file 1,073,741 bytes, so the thousand together hold
        // 1,073,741,000 bytes, 824 fewer than total.
        if (!BenchSupport::writePatternFile(source() + QStringLiteral("/many/%1.flac").arg(i), total / manyFiles))
            return false;
    }
    MultipeerCommunicator::Handlers handlers;
    // Both receivers get this handler and so add to the same counters, which works because a
    // benchmark run sends to one of them at a time. An empty path marks a file that ended without
    // being stored.
    handlers.resourceFinished = [](const Peer&, const QString&, const std::optional<QString>& path) {
        ++bench().finished;
        if (path) {
            ++bench().whole;
            bench().received.push_back(*path);
        }
    };
    // The values are matched to the options by position, so their order must follow the struct's.
    // Four bulk connections are the default; the session-only receiver passes 0.
    const auto options = [](const QString& name, int bulkConnections = 4) {
        return MultipeerCommunicator::Options{name, QStringLiteral("BENCH-") + name, QStringLiteral("Desktop"), 0, false,
                                              std::chrono::seconds(30), [] { return std::optional<QString>(staging()); },
                                              bulkConnections};
    };
    // Kept in a variable because its fingerprint is needed later to tell the two discovered peers
    // apart.
    const auto sessionReceiverIdentity = Tolva::Nearby::makeDeviceIdentity(QStringLiteral("SessionReceiver"));
    b.sessionReceiver = std::make_unique<MultipeerCommunicator>(sessionReceiverIdentity, options(QStringLiteral("SessionReceiver"), 0), handlers);
    b.receiver = std::make_unique<MultipeerCommunicator>(Tolva::Nearby::makeDeviceIdentity(QStringLiteral("Receiver")),
                                                         options(QStringLiteral("Receiver")), std::move(handlers));
    const auto senderIdentity = Tolva::Nearby::makeDeviceIdentity(QStringLiteral("Sender"));
    b.sender = std::make_unique<MultipeerCommunicator>(senderIdentity, options(QStringLiteral("Sender")), MultipeerCommunicator::Handlers{});
    // Each receiver is told the sender's fingerprint before anything is started, so it is in place
    // by the time the first file is offered.
    b.receiver->acceptFilesFrom({senderIdentity.fingerprint});
    b.sessionReceiver->acceptFilesFrom({senderIdentity.fingerprint});
    quint16 port = 0;
    quint16 sessionPort = 0;
    // The port is known only once the callback runs. Until then it stays 0, which is what the wait
    // below tests for.
    b.receiver->start([&](quint16 listening) { port = listening; });
    b.sessionReceiver->start([&](quint16 listening) { sessionPort = listening; });
    b.sender->start();
    if (!spinUntil([&] { return port != 0 && sessionPort != 0; }, 10))
        return false;
    b.sender->addPeer({QStringLiteral("127.0.0.1"), port});
    b.sender->addPeer({QStringLiteral("127.0.0.1"), sessionPort});
    // Both receivers must have been discovered before their Peer values can be copied out.
    if (!spinUntil([&] { return b.sender->discoveredPeers().size() == 2; }, 10))
        return false;
    // The conditional picks which member is assigned. Discovery order is not relied on: the peer
    // with the session receiver's fingerprint goes to sessionReceiverPeer, and the other one to
    // receiverPeer.
    for (const Peer& peer : b.sender->discoveredPeers())
        (peer.fingerprint == sessionReceiverIdentity.fingerprint ? b.sessionReceiverPeer : b.receiverPeer) = peer;

    Tolva::FileServer::HttpFileServer::Options serverOptions;
    // Port 0 lets the system pick a free one; the actual number comes back in Running and goes
    // into serverBase.
    serverOptions.port = 0;
    serverOptions.libraryFolder = [] { return std::optional<QString>(source()); };
    b.server = std::make_unique<Tolva::FileServer::HttpFileServer>(serverOptions);
    // Two levels keep two answers apart: the outer optional is empty until the callback has run,
    // and the inner one is empty if the server did not start.
    std::optional<std::optional<Tolva::FileServer::HttpFileServer::Running>> started;
    b.server->start([&](std::optional<Tolva::FileServer::HttpFileServer::Running> running) { started = running; });
    if (!spinUntil([&] { return started.has_value(); }, 10) || !*started)
        return false;
    // The address carries the server's token and ends with a slash, so httpTransfer can append a
    // relative name such as many/7.flac directly.
    b.serverBase = QUrl(QStringLiteral("http://127.0.0.1:%1/%2/files/").arg((*started)->port).arg((*started)->token));
    return true;
}

void tearDown()
{
    // Covers files left by a run that stopped with an error before reaching removeReceived. The
    // exchange empties the list as it is taken.
    for (const QString& path : std::exchange(bench().received, {}))
        QFile::remove(path);
    // The transports and the server go before the folder they read from and write to is removed.
    bench().sender.reset();
    bench().receiver.reset();
    bench().sessionReceiver.reset();
    bench().server.reset();
    QDir(bench().root).removeRecursively();
}

// The copies go between timed runs, outside the time, as cp's do: the disk holds one copy at a time.
void removeReceived(benchmark::State& state)
{
    state.PauseTiming();
    // Taking the list by exchange leaves it empty for the next round, so no path is removed twice.
    for (const QString& path : std::exchange(bench().received, {}))
        QFile::remove(path);
    state.ResumeTiming();
}

// Names are relative to the source folder, so the same list serves as local paths for the session
// and as URL endings for HTTP.
QStringList files(bool many)
{
    if (!many)
        return {QStringLiteral("one.flac")};
    QStringList names;
    for (int i = 0; i < manyFiles; ++i)
        names.push_back(QStringLiteral("many/%1.flac").arg(i));
    return names;
}

// Arguments: one file or many; the bodies over the session alone (0) or over bulk connections (1).
void sessionTransfer(benchmark::State& state)
{
    Bench& b = bench();
    const QStringList names = files(state.range(0) != 0);
    // The second argument only chooses the receiver: 0 picks the one set up with no bulk
    // connections, 1 the one with four. The sender is the same in both cases.
    const Peer& to = state.range(1) != 0 ? b.receiverPeer : b.sessionReceiverPeer;
    for (auto _ : state) {
        // The handler adds to shared counters, so they must be zeroed before the first send of
        // each round.
        b.finished = b.whole = 0;
        for (const QString& name : names)
            b.sender->sendResource(source() + u'/' + name, name.section(u'/', -1), to, [](bool) {});
        // Waiting on finished rather than whole ends the wait as soon as every file has ended,
        // even if some failed; the second test then rejects a round with any file missing.
        if (!spinUntil([&] { return b.finished == names.size(); }, 600) || b.whole != names.size()) {
            state.SkipWithError("not every file arrived whole");
            return;
        }
        // Must follow the wait, when all paths of this round have been collected, and runs with
        // the timer paused.
        removeReceived(state);
    }
    state.SetBytesProcessed(state.iterations() * total);
}

void httpTransfer(benchmark::State& state)
{
    Bench& b = bench();
    const QStringList names = files(state.range(0) != 0);
    // One downloads object serves all rounds of a run, so its construction is outside the timed
    // loop.
    Tolva::Multipeer::HttpDownloads downloads;
    for (auto _ : state) {
        // Fresh counters each round, captured by reference in the callbacks, which is why the loop
        // body waits for every download before going on.
        int finished = 0;
        int stored = 0;
        for (const QString& name : names) {
            downloads.download(QUrl(b.serverBase.toString() + name), staging(), name.section(u'/', -1),
                               [&](const HttpDownloads::Outcome& outcome) {
                                   ++finished;
                                   // Any other outcome still counts as finished, so a failed
                                   // download ends the wait at once and shows up as stored falling
                                   // short.
                                   if (outcome.kind == HttpDownloads::Outcome::Kind::stored) {
                                       ++stored;
                                       b.received.push_back(outcome.path);
                                   }
                               });
        }
        if (!spinUntil([&] { return finished == names.size(); }, 600) || stored != names.size()) {
            state.SkipWithError("not every file arrived whole");
            return;
        }
        removeReceived(state);
    }
    state.SetBytesProcessed(state.iterations() * total);
}

// The same bytes copied by `cp` on the same disk, the files removed after each copy as above.
void copyWithCp(benchmark::State& state)
{
    const bool many = state.range(0) != 0;
    const QString from = many ? source() + QStringLiteral("/many") : source() + QStringLiteral("/one.flac");
    const QString to = bench().root + QStringLiteral("/copy");
    for (auto _ : state) {
        // execute blocks until cp exits and returns its exit code, or a negative value if it could
        // not start or crashed, so one test covers all failures. Starting the process is part of
        // the time.
        if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), from, to}) != 0) {
            state.SkipWithError("cp failed");
            return;
        }
        state.PauseTiming();
        // The target must be gone before the next copy: with an existing folder there, cp -r would
        // put the source inside it, as copy/many. The target is a folder for many files and a
        // plain file for one.
        QFileInfo(to).isDir() ? (void)QDir(to).removeRecursively() : (void)QFile::remove(to);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * total);
}

// Four runs, from each file layout paired with each receiver. Real time is used because a transfer
// is mostly waiting and work on other threads or processes.
BENCHMARK(sessionTransfer)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(httpTransfer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(copyWithCp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks(argc, argv, {setUp, tearDown});
}
