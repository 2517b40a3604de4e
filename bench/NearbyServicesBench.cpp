// A song file between two devices as the program moves it, in one process over loopback: the receiving
// device's manager asks the sending one for a 512 MiB file (streamed into the library, as a paired device's
// songs are), the sender's manager finds it in its library folder and sends it over its TLS 1.3 session and
// bulk connections, and the receiver's file worker stages it and hands it to the importer. Timed from the
// request until the importer has the whole file. The data is made beside the benchmark program (the build
// tree) and removed afterwards.
#include "TolvaCore/Nearby/Identity/DeviceIdentity.h"
#include "TolvaCore/Nearby/Transport/MultipeerManager.h"
#include "TolvaCore/Nearby/Trust/IdentifierList.h"

#include "BenchMain.h"
#include "PatternFile.h"
#include "SpinUntil.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <memory>

using namespace Tolva::Multipeer;

namespace {

using BenchSupport::spinUntil;

constexpr qint64 mib = 1024 * 1024;
constexpr qint64 fileSize = 512 * mib;

// Its user says yes to everything: pairing, browsing, downloads.
struct AgreeingUser final : BouncerPrompts {
    void present(AlertDefinition alert) override
    {
        if (alert.primaryActions)
            alert.primaryActions();
    }
};

struct NoLibrary final : LocalLibrarySource {
    QByteArray libraryPayload(bool) override { return QByteArrayLiteral("{}"); }
    Tolva::LibraryManifest manifest(bool) override { return {}; }
    void artwork(const QUrl&, ArtworkDone done) override { done(std::nullopt); }
};

// Takes each received file as the library would, then lets it go so the next run has the room.
struct CountingImporter final : ReceivedFilesImporter {
    void importReceivedFile(const QString& path, const std::optional<QString>&) override
    {
        if (QFileInfo(path).size() == fileSize)
            ++whole;
        QFile::remove(path);
    }
    void finishStreamingImportIfIdle() override {}
    void confirmImport(const QString&) override {}
    void discardStaging() override {}
    int whole = 0;
};

struct Device {
    Device(const QString& name, const QString& root)
        : name(name), music(root + QStringLiteral("/Music")), staging(music + QStringLiteral("/.tolva-received"))
    {
        QDir().mkpath(staging);
        MultipeerManager::Parts parts;
        parts.identity = Tolva::Nearby::makeDeviceIdentity(name);
        parts.options = {name, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), QStringLiteral("Desktop"), 0, false,
                         std::chrono::seconds(30), [staging = staging] { return std::optional<QString>(staging); }};
        parts.idList = std::make_shared<IdentifierList>();
        parts.prompts = user;
        parts.library = std::make_shared<NoLibrary>();
        parts.importer = importer;
        parts.keepAwake = [] { return KeepAwakeHold(std::make_shared<int>(0)); };
        parts.folders = {[staging = staging] { return std::optional<QString>(staging); },
                         [music = music] { return std::optional<QString>(music); }};
        parts.songFile = [music = music](const QUrl& url) -> std::optional<QString> {
            const QString path = url.toLocalFile();
            if (!url.isLocalFile() || !path.startsWith(music + u'/') || !QFileInfo(path).isFile())
                return std::nullopt;
            return path;
        };
        manager = MultipeerManager::make(std::move(parts));
        manager->startDiscovery([this](quint16 listening) { port = listening; });
    }

    QString name;
    QString music;
    QString staging;
    std::shared_ptr<AgreeingUser> user = std::make_shared<AgreeingUser>();
    std::shared_ptr<CountingImporter> importer = std::make_shared<CountingImporter>();
    std::shared_ptr<MultipeerManager> manager;
    quint16 port = 0;
};

struct Bench {
    QString root;
    std::unique_ptr<Device> sender;
    std::unique_ptr<Device> receiver;
    std::optional<Peer> senderPeer;
    QUrl song;
};

Bench& bench()
{
    static Bench instance;
    return instance;
}

std::optional<Peer> found(const Device& on, const Device& other)
{
    for (const Peer& peer : on.manager->discoveredPeers()) {
        if (peer.displayName == other.name)
            return peer;
    }
    return std::nullopt;
}

bool setUp()
{
    Bench& b = bench();
    b.root = QCoreApplication::applicationDirPath() + QStringLiteral("/nearby-services-bench-data");
    QDir(b.root).removeRecursively();
    b.sender = std::make_unique<Device>(QStringLiteral("Sender"), b.root + QStringLiteral("/Sender"));
    b.receiver = std::make_unique<Device>(QStringLiteral("Receiver"), b.root + QStringLiteral("/Receiver"));
    const QString path = b.sender->music + QStringLiteral("/Album/long.flac");
    QDir().mkpath(QFileInfo(path).path());
    if (!BenchSupport::writePatternFile(path, fileSize))
        return false;
    b.song = QUrl::fromLocalFile(path);
    if (!spinUntil([&] { return b.sender->port != 0 && b.receiver->port != 0; }, 10))
        return false;
    b.receiver->manager->addPeer({QStringLiteral("127.0.0.1"), b.sender->port});
    if (!spinUntil([&] { return (b.senderPeer = found(*b.receiver, *b.sender)).has_value(); }, 30))
        return false;
    // Paired, so the sender lets the files go without asking and takes messages of any size.
    b.receiver->manager->pair(*b.senderPeer);
    return spinUntil([&] { return b.receiver->manager->status(*b.senderPeer) == Status::paired; }, 30);
}

void tearDown()
{
    bench().receiver.reset();
    bench().sender.reset();
    QDir(bench().root).removeRecursively();
}

void programPath(benchmark::State& state)
{
    Bench& b = bench();
    for (auto _ : state) {
        const int before = b.receiver->importer->whole;
        b.receiver->manager->requestFiles({b.song}, *b.senderPeer);
        if (!spinUntil([&] { return b.receiver->importer->whole > before; }, 120)) {
            state.SkipWithError("the song did not arrive");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * fileSize);
}

BENCHMARK(programPath)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks(argc, argv, {setUp, tearDown});
}
