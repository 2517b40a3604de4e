// What sync costs at 100,000 songs of a real library's shape and 500 playlists: the manifest with its
// hash, the two diffs and the subscribe plan against a peer that differs by a few percent, the library
// text written and compressed, then inflated, read and rebuilt, the flag rows, and a search keystroke.
#include "TolvaCore/Library/Export/LibraryJSONWriter.h"
#include "TolvaCore/Library/Export/LibraryWirePayload.h"
#include "TolvaCore/Library/Export/LocalLibraryManifest.h"

#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "TolvaKernel/Sync/CompressedData.h"
#include "TolvaKernel/Sync/LibraryManifest.h"
#include "TolvaKernel/Sync/ManifestDiffer.h"
#include "TolvaKernel/Sync/SyncPlanner.h"
#include "TolvaModel/Entities/Playlist.h"
#include "TolvaModel/Entities/Song.h"

#include "BenchMain.h"
#include "Support/SyntheticLibrary.h"

#include <benchmark/benchmark.h>

#include <QFile>

namespace {

constexpr std::size_t songCount = 100'000;
constexpr int playlistCount = 500;
constexpr int sectionCount = 27;

// Filled once by setUp and then shared by the benchmarks, which only read them; a benchmark that
// changed one would alter the figures of those after it.
Tolva::SongList songs;
std::vector<Tolva::SongList> songSections(sectionCount);
Tolva::PlaylistList playlists;
Tolva::LibraryManifest localManifest;
Tolva::LibraryManifest remoteManifest;
QByteArray compressedPayload;
qsizetype payloadSize = 0;
std::unique_ptr<Tolva::LibraryDatabase> database;

// Turns a database record into the model object that the manifest and the JSON writer take, so
// both forms describe the same songs. The counts and numbers are narrowed to int, and a missing
// year stays missing instead of becoming 0.
Tolva::SongPtr songOf(const Tolva::SongRecord& record)
{
    Tolva::Song::Parameters parameters;
    parameters.assetUrl = QUrl(record.assetURL);
    parameters.title = record.title;
    parameters.artistName = record.artistName;
    parameters.albumArtistName = record.albumArtistName;
    parameters.composer = record.composer;
    parameters.albumTitle = record.albumTitle;
    parameters.albumTrackNumber = static_cast<int>(record.albumTrackNumber);
    parameters.albumTrackCount = static_cast<int>(record.albumTrackCount);
    parameters.discNumber = static_cast<int>(record.discNumber);
    parameters.discCount = static_cast<int>(record.discCount);
    parameters.yearReleased = record.yearReleased ? std::optional(static_cast<int>(*record.yearReleased)) : std::nullopt;
    parameters.partOfCompilation = record.isPartOfCompilation;
    parameters.genre = record.genre;
    parameters.playbackDuration = record.playbackDuration;
    parameters.format = record.format;
    parameters.fileSize = record.fileSize;
    parameters.bitrate = record.bitrate;
    return std::make_shared<Tolva::Song>(parameters);
}

// The hash is computed over the same entries the manifest stores, so each side's hash follows its
// own list. Both the local and the remote manifest are made here and differ only in their entries
// and what derives from them.
Tolva::LibraryManifest manifestOf(const QList<Tolva::SongManifestEntry>& entries)
{
    return Tolva::LibraryManifest(QStringLiteral("peer"), entries.size(), 0, 0,
                                  Tolva::LibraryManifest::computeLibraryHash(entries), entries);
}

// Kilobytes of the process's peak resident memory so far.
qint64 peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // For "VmHWM:   412000 kB" the six characters of the prefix go, and the first word of the
        // rest gives 412000. A file without this line gives 0.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// Builds all shared data outside the timed loops. The steps depend on each other: playlists and
// sections point to the songs, the peer's entries are edited copies of the local ones, and the
// payload needs sections and playlists complete.
bool setUp()
{
    const auto records = TestSupport::syntheticSongRecords(songCount);
    for (std::size_t index = 0; index < records.size(); ++index) {
        songs.push_back(songOf(records[index]));
        // Songs are dealt out in turn, so song 28 lands in section 1 and section sizes differ by
        // at most one. The section holds the same object as `songs`, not a second one.
        songSections[index % sectionCount].push_back(songs.back());
    }
    for (int list = 0; list < playlistCount; ++list) {
        Tolva::SongList members;
        // Lengths run from 20 to 79 songs: list 59 has 79, list 60 starts again at 20. Members lie
        // 31 songs apart from a start that moves 197 per list, so list 2 takes songs 394, 425, 456
        // and so on.
        for (int position = 0; position < 20 + list % 60; ++position)
            members.push_back(songs[static_cast<std::size_t>(list * 197 + position * 31) % songs.size()]);
        playlists.push_back(std::make_shared<Tolva::Playlist>(QStringLiteral("List %1").arg(list), members));
    }
    QList<Tolva::SongManifestEntry> local;
    for (const auto& song : songs)
        local.append(Tolva::SongManifestEntry::fromSong(*song));
    // The peer lacks 2%, has 2% of its own, and edited 1%.
    QList<Tolva::SongManifestEntry> remote;
    // The three cases fall on different remainders of 50 (0, 1 and 2), so no entry gets two of
    // them. Songs 0 and 50 are left out, 1 and 101 are edited, 2 and 52 become the peer's own. Of
    // 100,000 songs, 98,000 entries remain: 1,000 edited, 2,000 the peer's own and 95,000
    // unchanged.
    for (qsizetype index = 0; index < local.size(); ++index) {
        if (index % 50 == 0)
            continue;
        Tolva::SongManifestEntry entry = local[index];
        if (index % 100 == 1)
            entry.contentHash = QStringLiteral("0000000000000000");
        if (index % 50 == 2) {
            // Identifier, equivalence hash and title change together, so that none of them still
            // ties the entry to the local song it was copied from.
            entry.identifier += QStringLiteral(".peer");
            entry.equivalenceHash = QStringLiteral("ffffffffffffffff");
            entry.title += QStringLiteral(" (live)");
        }
        remote.append(entry);
    }
    localManifest = manifestOf(local);
    remoteManifest = manifestOf(remote);

    const QByteArray text = Tolva::LibraryJSONWriter::writeDocument(
        {.generatedAt = QDateTime::currentDateTimeUtc(), .artistSections = {}, .albumSections = {},
         .songSections = songSections, .playlists = playlists, .albumSortingInArtist = 0},
        false);
    // Kept because the text itself is dropped: the payload benchmarks report sizes and memory
    // growth against this length.
    payloadSize = text.size();
    compressedPayload = *Tolva::CompressedData::zlibCompress(text);

    // Held in memory, so the query benchmarks measure no disk access. The metadata is derived from
    // the same records as the rows before it and therefore belongs to songs that exist.
    database = Tolva::LibraryDatabase::openInMemory();
    database->dbQueue().withWriter([&](SQLite::Database& db) {
        TestSupport::insertSongRecords(db, records);
        TestSupport::insertUserMetadataRecords(db, TestSupport::syntheticUserMetadata(records));
    });
    return true;
}

// Times the manifest made from all songs, taking the hash as its result; DoNotOptimize keeps the
// compiler from dropping work whose result is otherwise unused.
void BM_ManifestWithLibraryHash(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Tolva::LocalLibraryManifest::make(songs, 0, 0, true, QStringLiteral("bench")).libraryHash);
}
BENCHMARK(BM_ManifestWithLibraryHash)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OneWayDiff(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Tolva::ManifestDiffer::diff(localManifest, remoteManifest).totalChanges());
}
BENCHMARK(BM_OneWayDiff)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TwoWayDiff(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Tolva::ManifestDiffer::bidirectionalDiff(localManifest, remoteManifest, std::nullopt).hasChanges());
}
BENCHMARK(BM_TwoWayDiff)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SubscribePlan(benchmark::State& state)
{
    // Copying both manifests and filling the provenance map with 100,000 entries happens before
    // the loop, so only the planning is timed.
    Tolva::SyncPlanInput input;
    input.localManifest = localManifest;
    input.remoteManifest = remoteManifest;
    input.preferHigherQuality = true;
    for (const auto& entry : localManifest.songs)
        input.provenance.insert(entry.identifier, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(Tolva::SyncPlanner::plan(input).toOrphan.size());
}
BENCHMARK(BM_SubscribePlan)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WirePayloadWrittenAndCompressed(benchmark::State& state)
{
    // Writing and compressing are timed together; the time of BM_WirePayloadWrittenOnly subtracted
    // from this one leaves roughly the share of the compression.
    for (auto _ : state) {
        const QByteArray text = Tolva::LibraryJSONWriter::writeDocument(
            {.generatedAt = QDateTime::currentDateTimeUtc(), .artistSections = {}, .albumSections = {},
             .songSections = songSections, .playlists = playlists, .albumSortingInArtist = 0},
            false);
        benchmark::DoNotOptimize(Tolva::CompressedData::zlibCompress(text)->size());
    }
    // Both sizes come from the payload setUp made, not from the loop, and count a megabyte as
    // 1,000,000 bytes.
    state.counters["json_MB"] = static_cast<double>(payloadSize) / 1e6;
    state.counters["compressed_MB"] = static_cast<double>(compressedPayload.size()) / 1e6;
}
BENCHMARK(BM_WirePayloadWrittenAndCompressed)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WirePayloadWrittenOnly(benchmark::State& state)
{
    // The same document as in the compressed variant, without the zlib step; the two calls must
    // keep the same arguments for their times to be comparable.
    for (auto _ : state) {
        benchmark::DoNotOptimize(Tolva::LibraryJSONWriter::writeDocument(
                                     {.generatedAt = QDateTime::currentDateTimeUtc(), .artistSections = {}, .albumSections = {},
                                      .songSections = songSections, .playlists = playlists, .albumSortingInArtist = 0},
                                     false)
                                     .size());
    }
}
BENCHMARK(BM_WirePayloadWrittenOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

// Runs first in its own filter to see the peak of reading alone: --benchmark_filter=Inflated.
void BM_WirePayloadInflatedReadAndRebuilt(benchmark::State& state)
{
    // The peak never falls, so only growth beyond everything before this point shows, setUp
    // included. If earlier work already reached a higher peak, the counter reads 0.
    const qint64 before = peakKilobytes();
    for (auto _ : state) {
        const auto library = Tolva::LibraryWirePayload::readDeflated(compressedPayload);
        benchmark::DoNotOptimize(library.get());
    }
    // Growth in bytes for each byte of JSON: 100,000 KiB more over a text of 51,200,000 bytes
    // gives 2.0.
    state.counters["peak_over_json"] =
        static_cast<double>(peakKilobytes() - before) * 1024.0 / static_cast<double>(payloadSize);
}
BENCHMARK(BM_WirePayloadInflatedReadAndRebuilt)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FlagSyncRows(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(database->fieldVersions().flagSyncRows().size());
}
BENCHMARK(BM_FlagSyncRows)->Unit(benchmark::kMillisecond)->Iterations(3);

// One word as it is typed. Eight iterations go through the four texts twice, so the reported time
// is an average over short texts, which match at least as many songs, and longer ones.
const QStringList typedSearch = {QStringLiteral("l"), QStringLiteral("lo"), QStringLiteral("lov"), QStringLiteral("love")};

// A keystroke as the library's song search answers it: the matching identifiers, in row order, and the
// rows of the first screenful; the other songs are read when scrolled to.
void BM_SearchSongsKeystroke(benchmark::State& state)
{
    constexpr std::size_t screenful = 60;
    qsizetype index = 0;
    for (auto _ : state) {
        std::vector<QString> found = database->lookups().songIdsMatchingAlbum(
            typedSearch[index++ % typedSearch.size()], Tolva::SongLookupQueries::SearchMatchMode::substring, std::nullopt,
            std::nullopt);
        // The smaller of the two sizes is needed because resize also grows: 9,000 matches are cut
        // to 60, but 12 must stay 12 and not be filled up with empty identifiers.
        found.resize(std::min(found.size(), screenful));
        benchmark::DoNotOptimize(database->lookups().songRecords(found).size());
    }
}
BENCHMARK(BM_SearchSongsKeystroke)->Unit(benchmark::kMillisecond)->Iterations(8);

// Every matching row read whole, as no keystroke reads them: what a search costs that makes every song.
void BM_SearchSongRecordsEveryRow(benchmark::State& state)
{
    // Uses the same texts in the same order and number as the keystroke benchmark, so the gap
    // between the two shows what reading beyond the first screenful costs.
    qsizetype index = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(database->lookups()
                                     .songsMatchingAlbum(typedSearch[index++ % typedSearch.size()],
                                                         Tolva::SongLookupQueries::SearchMatchMode::substring, std::nullopt,
                                                         std::nullopt)
                                     .size());
    }
}
BENCHMARK(BM_SearchSongRecordsEveryRow)->Unit(benchmark::kMillisecond)->Iterations(8);

} // namespace

int main(int argc, char** argv)
{
    // The database is a global; releasing it in tearDown closes it while the program is still
    // running normally, instead of leaving that to static destruction.
    return BenchSupport::runBenchmarks(argc, argv, {.setUp = setUp, .tearDown = [] { database.reset(); }});
}
