// Two devices' transports in one process over loopback TLS 1.3: 256 MiB sent as 1 MiB messages, and as
// 4,096 messages of 64 KiB (throughput as the receiver's main thread gets them).
#include "TolvaCore/Nearby/Identity/DeviceIdentity.h"
#include "TolvaCore/Nearby/Transport/MultipeerCommunicator.h"

#include "BenchMain.h"
#include "SpinUntil.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <memory>

using namespace Tolva::Multipeer;

namespace {

using BenchSupport::spinUntil;

constexpr qint64 mib = 1024 * 1024;
constexpr qint64 total = 256 * mib;

// State shared by the setup, the timed loops and the receive handler, reached through pair()
// because the benchmark functions take no context of their own.
struct Pair {
    std::unique_ptr<MultipeerCommunicator> sender;
    std::unique_ptr<MultipeerCommunicator> receiver;
    qint64 received = 0;
    Peer receiverPeer;
};

Pair& pair()
{
    static Pair instance;
    return instance;
}

std::unique_ptr<MultipeerCommunicator> device(const QString& name, MultipeerCommunicator::Handlers handlers)
{
    return std::make_unique<MultipeerCommunicator>(
        Tolva::Nearby::makeDeviceIdentity(name),
        MultipeerCommunicator::Options{name, QStringLiteral("BENCH-") + name, QStringLiteral("Desktop"), 0, false},
        std::move(handlers));
}

bool setUp()
{
    Pair& p = pair();
    // The handler only adds up payload sizes, so a transfer is judged complete by its byte count,
    // not by its content or number of messages.
    p.receiver = device(QStringLiteral("Receiver"), {[](const Peer&, const QByteArray& m) { pair().received += m.size(); },
                                                     {}, {}, {}});
    p.sender = device(QStringLiteral("Sender"), {});
    quint16 port = 0;
    p.receiver->start([&](quint16 listening) { port = listening; });
    p.sender->start();
    // Zero stands for "not listening yet"; the sender can be given an address only once the
    // callback has stored the real port.
    if (!spinUntil([&] { return port != 0; }, 10))
        return false;
    p.sender->addPeer({QStringLiteral("127.0.0.1"), port});
    if (!spinUntil([&] { return !p.sender->discoveredPeers().empty(); }, 10))
        return false;
    // Only one address was added, so the first discovered peer is taken as the receiver.
    p.receiverPeer = p.sender->discoveredPeers().front();
    return true;
}

void tearDown()
{
    // Reset here because the function-local static would otherwise keep both communicators alive
    // until after main returns.
    pair().sender.reset();
    pair().receiver.reset();
}

// `messageSize` must divide `total` exactly: 64 KiB gives 4,096 sends. A remainder would send
// bytes past `total`, which could arrive after the next iteration's reset and be counted there.
void transfer(benchmark::State& state, qint64 messageSize)
{
    Pair& p = pair();
    const QByteArray message(messageSize, 'n');
    for (auto _ : state) {
        p.received = 0;
        // Every message is handed over before the wait starts, so the timing covers both queueing
        // and delivery.
        for (qint64 sent = 0; sent < total; sent += messageSize)
            p.sender->sendData(message, p.receiverPeer);
        if (!spinUntil([&] { return p.received >= total; }, 120)) {
            state.SkipWithError("not everything arrived");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * total);
}

void largeMessages(benchmark::State& state)
{
    transfer(state, mib);
}

void smallMessages(benchmark::State& state)
{
    transfer(state, 64 * 1024);
}

// Wall time sets the rate: three iterations count 768 MiB against elapsed time, not this thread's
// processor time.
BENCHMARK(largeMessages)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(smallMessages)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks(argc, argv, {setUp, tearDown});
}
