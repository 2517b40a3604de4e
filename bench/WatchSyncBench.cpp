// Watch sync at scale: an evaluation pass over 100,000 songs, a delta of 20,000 songs encoded and
// compressed, the watch applying a delta of 10,000 songs, a file over the link beside `cp`, and a
// lossless file converted beside the ffmpeg command line doing the same.
#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "TolvaKernel/Watch/WatchSyncWire.h"
#include "TolvaKernel/Watch/WatchWireNames.h"
#include "WatchTransfer/Audio/WatchAudioTranscoder.h"
#include "WatchTransfer/Link/WatchSocketLink.h"
#include "WatchTransfer/Sync/WatchSyncEvaluation.h"
#include "WatchTransfer/Watch/WatchLibraryReceiver.h"


#include "BenchMain.h"
#include "Support/ChildProcess.h"
#include "Support/EventLoop.h"
#include "Support/SyntheticLibrary.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

using namespace Tolva;

// Times the parts of a watch sync on synthetic data, from choosing and encoding to applying a
// delta, moving a file and converting one. The setup hook fills these globals before the
// benchmarks use them, and the loops read them without rebuilding them, so the cost of making the
// songs stays out of the figures. Databases that a benchmark writes to are opened afresh in each
// iteration, while the large media files are made on first use and shared through the temporary
// folder. The teardown hook releases the database and that folder.
std::unique_ptr<LibraryDatabase> library;
std::vector<SongRecord> records;
WatchSyncDelta delta20k;
QByteArray encoded10k;
// Holds every file the benchmarks make. QTemporaryDir deletes its directory with the contents when
// it is destroyed, so resetting this pointer also clears the 256 MiB source and the converted
// audio.
std::unique_ptr<QTemporaryDir> folder;

// The watch's end of the link when nothing need travel back.
class SilentLink final : public WatchSessionLink {
public:
    bool isReachable() const override { return true; }
    QStringList outstandingTransferFilenames() const override { return {}; }
    void activate() override {}
    // Whatever the receiver sends back is dropped here, so BM_ReceiverApply10k carries no
    // transport cost.
    void send(const QByteArray&) override {}
    void transferFile(const QString&, const QVariantMap&) override {}
};

// Builds a delta from the first `count` records, so the 10,000-song delta is a prefix of the
// 20,000-song one. `records` must already be filled and `count` must not exceed its size, as the
// index is not checked.
WatchSyncDelta deltaOf(std::size_t count)
{
    WatchSyncDelta delta;
    delta.revision = QStringLiteral("0123456789abcdef");
    for (std::size_t index = 0; index < count; ++index) {
        // A copy, because the wire filename set next must not reach `records`, which other
        // benchmarks read later.
        SongRecord song = records[index];
        song.filename = WatchWireNames::wireFilename(song.id);
        delta.upsertSongs.push_back(std::move(song));
    }
    // Runs after the loop, since the metadata is derived from the songs the delta has just
    // gathered.
    for (const UserMetadataRecord& metadata : TestSupport::syntheticUserMetadata(delta.upsertSongs))
        delta.userMetadata.push_back(metadata);
    return delta;
}

// The order matters: the database rows and both deltas are made from `records`, so that is filled
// first. Returns false when the temporary folder could not be created.
bool setUp()
{
    records = TestSupport::syntheticSongRecords(100'000);
    library = LibraryDatabase::openInMemory();
    library->write("bench", [&](SQLite::Database& db) {
        TestSupport::insertSongRecords(db, records);
        TestSupport::insertUserMetadataRecords(db, TestSupport::syntheticUserMetadata(records));
    });
    delta20k = deltaOf(20'000);
    encoded10k = WatchSyncWire::encode(deltaOf(10'000));
    folder = std::make_unique<QTemporaryDir>();
    return folder->isValid();
}

// Every song chosen (the budget holds them all): the heaviest pass a library of this size gives.
void BM_EvaluationPass100k(benchmark::State& state)
{
    const WatchSyncSelection everything{WatchSyncSelection::Scope::library(), 1'000'000'000};
    for (auto _ : state) {
        const auto evaluation = WatchSyncEvaluation::evaluate(*library, {}, everything);
        // Reading the size of the encoded delta gives the compiler a result it has to keep, so the
        // pass cannot be optimised away.
        benchmark::DoNotOptimize(evaluation->encodedDelta->size());
    }
}
BENCHMARK(BM_EvaluationPass100k)->Unit(benchmark::kMillisecond)->Iterations(5);

// The pass as a watch of the default room (1024 MB) gets it: most songs are left out.
void BM_EvaluationPass100kDefaultRoom(benchmark::State& state)
{
    for (auto _ : state) {
        const auto evaluation = WatchSyncEvaluation::evaluate(*library, {}, WatchSyncSelection{});
        benchmark::DoNotOptimize(evaluation->encodedDelta->size());
    }
}
BENCHMARK(BM_EvaluationPass100kDefaultRoom)->Unit(benchmark::kMillisecond)->Iterations(5);

// The parts of that pass, to see where its time goes.
void BM_PassPartReadSongs100k(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(library->utility().fetchAllSongRecords().size());
}
BENCHMARK(BM_PassPartReadSongs100k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PassPartReadMetadata100k(benchmark::State& state)
{
    // Gathered before the loop, so that only the lookup by ID is timed and not the copying of
    // 100,000 strings.
    std::vector<QString> ids;
    for (const SongRecord& song : records)
        ids.push_back(song.id);
    for (auto _ : state)
        benchmark::DoNotOptimize(library->userMetadata().userMetadataForSongIDs(ids).size());
}
BENCHMARK(BM_PassPartReadMetadata100k)->Unit(benchmark::kMillisecond)->Iterations(3);

// Takes the same scope and budget as BM_EvaluationPass100k, not those of the default room, and
// works on the songs already in memory, so no database read is counted.
void BM_PassPartChoose100k(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(
            WatchSyncEvaluation::desiredSongs(records, WatchSyncSelection::Scope::library(), 1'000'000'000, {}).size());
}
BENCHMARK(BM_PassPartChoose100k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EncodeDelta20k(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(WatchSyncWire::encode(delta20k).size());
}
BENCHMARK(BM_EncodeDelta20k)->Unit(benchmark::kMillisecond)->Iterations(10);

// A watch with no songs yet takes a delta of 10,000: rows, metadata, the sweep and its status.
void BM_ReceiverApply10k(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // A new database each time, otherwise the second iteration would meet the 10,000 songs
        // saved by the first. The receiver is declared last and so is destroyed before the link
        // and the database it was given.
        auto watch = LibraryDatabase::openInMemory();
        auto link = std::make_shared<SilentLink>();
        WatchLibraryReceiver receiver(link, *watch, folder->filePath(QStringLiteral("Audio")));
        state.ResumeTiming();
        // Hands the message straight to the receiver, as a link would on arrival, so its time
        // includes decoding.
        receiver.linkDidReceive(*link, encoded10k);
    }
}
BENCHMARK(BM_ReceiverApply10k)->Unit(benchmark::kMillisecond)->Iterations(5);

// Its parts: the message read, the rows saved.
void BM_ReceiverPartDecode10k(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(WatchSyncWire::decodeDelta(encoded10k).upsertSongs.size());
}
BENCHMARK(BM_ReceiverPartDecode10k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReceiverPartSave10k(benchmark::State& state)
{
    // Decoded once outside the loop, which leaves the saving to be measured apart from
    // BM_ReceiverPartDecode10k.
    const WatchSyncDelta delta = WatchSyncWire::decodeDelta(encoded10k);
    for (auto _ : state) {
        state.PauseTiming();
        auto watch = LibraryDatabase::openInMemory();
        state.ResumeTiming();
        watch->writes().saveSongRecords(delta.upsertSongs);
    }
}
BENCHMARK(BM_ReceiverPartSave10k)->Unit(benchmark::kMillisecond)->Iterations(5);

// Makes the 256 MiB source on the first call and returns the same path afterwards, so the link and
// `cp` move identical bytes.
QString bigFile()
{
    const QString path = folder->filePath(QStringLiteral("0123456789abcdef.mp3"));
    if (!QFileInfo::exists(path)) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        // The product alone repeats every 256 bytes; the shifted term moves the pattern on by one
        // every 512. Byte 0 is 0, while byte 512 is 15872 + 1, which wraps to 1.
        for (qsizetype i = 0; i < block.size(); ++i)
            block[i] = char(i * 31 + (i >> 9));
        for (int i = 0; i < 256; ++i)
            file.write(block);
    }
    return path;
}

class Arrivals final : public WatchSessionLinkDelegate {
public:
    void linkDidActivate(WatchSessionLink&) override {}
    void linkDidReceive(WatchSessionLink&, const QByteArray&) override {}
    void linkDidReceiveFile(WatchSessionLink&, const QString& path, const std::optional<QVariantMap>&) override
    {
        // Each iteration delivers another 256 MiB, so the copy is deleted on arrival to keep them
        // from piling up. The count rises only after that, which puts the deletion inside the
        // measured time.
        QFile::remove(path);
        ++files;
    }
    void linkDidFinishTransfer(WatchSessionLink&, const std::optional<QString>&, const std::optional<WatchLinkError>&) override {}
    void linkDidFailToSendData(WatchSessionLink&) override {}
    int files = 0;
};

// 256 MiB from one end of the link to the other, on the same disk as `cp` below.
void BM_LinkTransfer256MiB(benchmark::State& state)
{
    const QString source = bigFile();
    const QString base = folder->filePath(QStringLiteral("link"));
    // Both ends share the run directory, but each has its own spool and incoming directories.
    WatchSocketLink program(WatchSocketLink::Role::program, base + "/run", base + "/program-spool", base + "/program-in");
    WatchSocketLink watch(WatchSocketLink::Role::watch, base + "/run", base + "/watch-spool", base + "/watch-in");
    Arrivals arrivals;
    watch.setDelegate(&arrivals);
    program.activate();
    watch.activate();
    // Connecting is waited for here, before the loop, so it does not count towards the first
    // transfer.
    TestSupport::processEventsUntil([&] { return program.isReachable() && watch.isReachable(); });
    for (auto _ : state) {
        // Read before the transfer starts, so an arrival at any point after it ends the wait.
        const int before = arrivals.files;
        program.transferFile(source, WatchFileEnvelope{QStringLiteral("s"), QStringLiteral("0123456789abcdef.mp3"),
                                                       WatchFileEnvelope::Kind::audio}.metadata());
        TestSupport::processEventsUntil([&] { return arrivals.files > before; }, std::chrono::minutes(2));
    }
}
// Wall time is used because much of the work may be waiting, which the CPU time of this thread
// would not show. The same holds for the benchmarks that run a child process.
BENCHMARK(BM_LinkTransfer256MiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_CpCommand256MiB(benchmark::State& state)
{
    const QString source = bigFile();
    const QString target = folder->filePath(QStringLiteral("copy.mp3"));
    for (auto _ : state) {
        // Removed first so that `cp` creates a new file each time instead of overwriting the last
        // one. On the first pass there is nothing to remove, and the result is ignored.
        QFile::remove(target);
        TestSupport::runProgram(QStringLiteral("cp"), {source, target});
    }
}
BENCHMARK(BM_CpCommand256MiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Generates 240 seconds of a 440 Hz tone in two channels, with ffmpeg choosing FLAC from the
// extension. It is made once, and both conversion benchmarks call this before their loops, so
// generating it is not timed.
QString losslessFile()
{
    const QString path = folder->filePath(QStringLiteral("long.flac"));
    if (!QFileInfo::exists(path))
        TestSupport::runProgram(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                                           QStringLiteral("lavfi"), QStringLiteral("-i"),
                                                           QStringLiteral("sine=frequency=440:duration=240:sample_rate=44100"),
                                                           QStringLiteral("-ac"), QStringLiteral("2"), path});
    return path;
}

// Four minutes of stereo FLAC to AAC at 256 kbit/s.
void BM_TranscodeFlac(benchmark::State& state)
{
    const QString source = losslessFile();
    SongRecord song;
    song.id = QStringLiteral("long.flac");
    for (auto _ : state)
        WatchAudioTranscoder::stage(song, source, folder->filePath(QStringLiteral("staged")));
}
BENCHMARK(BM_TranscodeFlac)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Uses the same source as BM_TranscodeFlac. The `-y` option is needed from the second iteration
// on, when the target already exists and ffmpeg would otherwise ask or refuse to overwrite it.
void BM_FfmpegCommandLine(benchmark::State& state)
{
    const QString source = losslessFile();
    const QString target = folder->filePath(QStringLiteral("cli.m4a"));
    for (auto _ : state)
        TestSupport::runProgram(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                                           QStringLiteral("-i"), source, QStringLiteral("-c:a"),
                                                           QStringLiteral("aac"), QStringLiteral("-b:a"),
                                                           QStringLiteral("256k"), target});
}
BENCHMARK(BM_FfmpegCommandLine)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks(argc, argv, {.setUp = setUp, .tearDown = [] {
                                                         // Runs as the teardown hook; the records and deltas
                                                         // are plain memory and stay until the process exits.
                                                         library.reset();
                                                         folder.reset();
                                                     }});
}
