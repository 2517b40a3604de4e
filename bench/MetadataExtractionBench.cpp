// Reading a library's files into song records: 20,000 tagged files of the synthetic library's formats
// and layout. The extractor on a cold metadata cache beside a bare parallel TagLib read of the same
// files (tags and audio properties, as many threads as processors; the files are in the page cache for
// both), the all-hits run of a warm extractor, and saving and loading a metadata cache of 50,000 entries.
#include "Support/SyntheticLibrary.h"
// The synthetic library lives in the test support library, which benchmarks do not link.
#include "Support/SyntheticLibrary.cpp"

#include "TagBridge/AudioFixtures.h"
#include "TagBridge/TagLibWrapper.h"
#include "TolvaCore/Metadata/ConcurrentSongDataExtractor.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

// The baseline is TagLib itself, called the way any reader would.
#include <fileref.h>
#include <tpropertymap.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Both counts go to syntheticSongRecords: fileCount sets how many real files makeCorpus writes and
// tags, while cacheEntries sets only how many records fill stores, with no audio files behind
// them.
constexpr std::size_t fileCount = 20'000;
constexpr std::size_t cacheEntries = 50'000;

// Filled by makeCorpus before the benchmarks run and released in tearDown. The QTemporaryDir owns
// the folder on disk and deletes it when destroyed, so the entries in paths are good only while
// corpus is held.
std::unique_ptr<QTemporaryDir> corpus;
QStringList paths;
// Its cache is filled by the extraction at the end of makeCorpus. BM_ExtractionAllHits relies on
// that earlier pass over the same paths.
std::unique_ptr<Tolva::ConcurrentSongDataExtractor> warm;

// Without a file path the cache has no file to load from or save to, so a new extractor begins
// empty and no disk write of the cache enters the timings.
Tolva::MetadataCache::Options memoryOnly()
{
    Tolva::MetadataCache::Options options;
    options.filePath = std::nullopt;
    return options;
}

// Half a second of tone per format, small enough that 20,000 files stay near 200 MB.
bool makeSources(const QString& folder)
{
    // The names matter: makeCorpus finds a source by appending a song's suffix to "source.", so a
    // suffix the synthetic library uses needs an entry here. Opus is made at 48000 because libopus
    // does not take 22050 as an input rate.
    const std::vector<AudioFixtures::Format> sources{
        {"source.mp3", {"-ac", "1", "-ar", "22050", "-c:a", "libmp3lame", "-b:a", "32k"}, ""},
        {"source.m4a", {"-ac", "1", "-ar", "22050", "-c:a", "aac", "-b:a", "32k"}, ""},
        {"source.flac", {"-ac", "1", "-ar", "22050", "-c:a", "flac"}, ""},
        {"source.ogg", {"-ac", "1", "-ar", "22050", "-c:a", "libvorbis"}, ""},
        {"source.opus", {"-ac", "1", "-ar", "48000", "-c:a", "libopus", "-b:a", "24k"}, ""},
        {"source.wav", {"-ac", "1", "-ar", "22050", "-c:a", "pcm_s16le"}, ""},
    };
    for (const auto& source : sources) {
        // One format that cannot be made fails the whole setup, since songs with that suffix would
        // have nothing to be copied from.
        if (!AudioFixtures::make(folder, source))
            return false;
    }
    return true;
}

bool makeCorpus()
{
    corpus = std::make_unique<QTemporaryDir>();
    const QString sources = corpus->filePath("sources");
    QDir().mkpath(sources);
    if (!makeSources(sources))
        return false;
    const auto records = TestSupport::syntheticSongRecords(fileCount, 7);
    for (const auto& record : records) {
        // The record's file name is a path relative to the library folder, with the id standing in
        // when there is none. Its suffix picks the source: a name ending in .flac is copied from
        // sources/source.flac.
        const QString path = corpus->filePath("library/" + record.filename.value_or(record.id));
        // QFile::copy does not create missing folders, so the song's folder has to exist first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::copy(sources + "/source." + QFileInfo(path).suffix(), path);
        // Appending once per record keeps paths[i] belonging to records[i], which the tagging
        // threads depend on.
        paths.append(path);
    }
    // Every file gets its own tags, on a few threads.
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> taggers;
    for (int thread = 0; thread < 4; ++thread) {
        taggers.emplace_back([&] {
            // The atomic increment hands each index to exactly one thread, so no two threads write
            // the same file. Each thread stops at its first index past the end, so with 20,000
            // records the counter finishes at 20,004.
            for (std::size_t index = next++; index < records.size(); index = next++) {
                const auto& record = records[index];
                // Absent text becomes an empty string, and the track is written as number/count:
                // track 3 of 12 gives "3/12".
                QVariantMap tags{{"TITLE", record.title.value_or(QString())},
                                 {"ARTIST", record.artistName.value_or(QString())},
                                 {"ALBUM", record.albumTitle.value_or(QString())},
                                 {"GENRE", record.genre.value_or(QString())},
                                 {"TRACKNUMBER", QStringLiteral("%1/%2").arg(record.albumTrackNumber).arg(record.albumTrackCount)}};
                if (record.albumArtistName)
                    tags.insert("ALBUMARTIST", *record.albumArtistName);
                // The gain is written with two decimals and a unit, so -6.5 becomes "-6.50 dB".
                // Records without a gain get no such tag.
                if (record.normalizationGainDb)
                    tags.insert("REPLAYGAIN_TRACK_GAIN", QString::number(*record.normalizationGainDb, 'f', 2) + " dB");
                Tolva::TagLibWrapper::setMetadata(paths.at(static_cast<qsizetype>(index)), tags);
            }
        });
    }
    // The files must be fully tagged before the extraction below reads them, and a std::thread
    // destroyed while still joinable would end the program.
    for (auto& tagger : taggers)
        tagger.join();
    warm = std::make_unique<Tolva::ConcurrentSongDataExtractor>(memoryOnly());
    // This pass does two jobs: it fills the cache of warm, and it makes setup fail if even one
    // file cannot be extracted.
    return warm->extractSongData(paths).failures.empty();
}

void BM_BareParallelTagLibRead(benchmark::State& state)
{
    // hardware_concurrency may return 0 when the count is unknown; without the max no reader would
    // start and the loop would time nothing.
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    for (auto _ : state) {
        std::atomic<std::size_t> next{0};
        // Collects something from each file read, so that the work has a result to hand to
        // DoNotOptimize.
        std::atomic<long> checksum{0};
        std::vector<std::thread> readers;
        for (unsigned thread = 0; thread < threads; ++thread) {
            readers.emplace_back([&] {
                for (std::size_t index = next++; index < static_cast<std::size_t>(paths.size()); index = next++) {
                    const TagLib::FileRef file(QFile::encodeName(paths.at(static_cast<qsizetype>(index))).constData(), true,
                                               TagLib::AudioProperties::Average);
                    // The continue still runs index = next++, so the thread goes on with the next
                    // unread file.
                    if (file.isNull())
                        continue;
                    const TagLib::PropertyMap properties = file.file()->properties();
                    checksum += static_cast<long>(properties.size())
                                + (file.audioProperties() ? file.audioProperties()->lengthInMilliseconds() : 0);
                }
            });
        }
        for (auto& reader : readers)
            reader.join();
        benchmark::DoNotOptimize(checksum.load());
    }
    // The counter is divided by the elapsed time: three iterations over 20,000 files report 60,000
    // divided by the seconds taken.
    state.counters["files_per_second"] = benchmark::Counter(static_cast<double>(state.iterations() * paths.size()),
                                                            benchmark::Counter::kIsRate);
}
// Real time is needed because the reading happens on other threads, whose CPU time the benchmark
// thread's own clock would not show.
BENCHMARK(BM_BareParallelTagLibRead)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ExtractionColdCache(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // A new extractor each round gives an empty cache; reusing one would turn later rounds
        // into hits. Building and destroying it stay outside the time, while result is freed at
        // the end of the loop body, after timing has resumed.
        auto extractor = std::make_unique<Tolva::ConcurrentSongDataExtractor>(memoryOnly());
        state.ResumeTiming();
        const auto result = extractor->extractSongData(paths);
        benchmark::DoNotOptimize(result.records.size());
        state.PauseTiming();
        extractor.reset();
        state.ResumeTiming();
    }
    state.counters["files_per_second"] = benchmark::Counter(static_cast<double>(state.iterations() * paths.size()),
                                                            benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExtractionColdCache)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ExtractionAllHits(benchmark::State& state)
{
    qint64 hits = 0;
    for (auto _ : state)
        hits = warm->extractSongData(paths).cacheHits;
    // Holds the last round's count. It equals the number of paths when the warm cache answered for
    // every file, so a lower value means some files were read again.
    state.counters["hits"] = static_cast<double>(hits);
    state.counters["files_per_second"] = benchmark::Counter(static_cast<double>(state.iterations() * paths.size()),
                                                            benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExtractionAllHits)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// A cache of 50,000 records shaped like the synthetic library's songs.
void fill(Tolva::MetadataCache& cache)
{
    const auto records = TestSupport::syntheticSongRecords(cacheEntries, 11);
    for (const auto& song : records) {
        // The path serves as the entry's key and URL; fill creates no file there.
        const QString path = "/home/listener/Music/Tolva/" + song.filename.value_or(song.id);
        Tolva::SongDataContainer record(QUrl::fromLocalFile(path));
        record.title = song.title;
        record.artistName = song.artistName;
        record.albumArtistName = song.albumArtistName;
        record.albumTitle = song.albumTitle;
        record.composer = song.composer;
        record.genre = song.genre;
        record.albumTrackNumber = song.albumTrackNumber;
        record.albumTrackCount = song.albumTrackCount;
        record.yearReleased = song.yearReleased;
        record.playbackDuration = song.playbackDuration;
        record.format = song.format;
        record.fileSize = song.fileSize;
        record.bitrate = song.bitrate;
        // Converts the optional's value to float and keeps an absent rate absent, rather than
        // turning it into 0.
        record.sampleRate = song.sampleRate ? std::optional<float>(static_cast<float>(*song.sampleRate)) : std::nullopt;
        // The stamp is made up rather than read from disk: track 3 gives 750,000,003, and a
        // missing size becomes 1.
        cache.store(record, path, Tolva::FileStamp{7.5e8 + static_cast<double>(song.albumTrackNumber), song.fileSize.value_or(1)});
    }
}

void BM_CacheSave50k(benchmark::State& state)
{
    // Declared before the cache, so it is destroyed after it and the folder outlives the object
    // that writes into it.
    QTemporaryDir folder;
    Tolva::MetadataCache::Options options;
    options.filePath = folder.filePath("metadata-cache-v3.bin");
    Tolva::MetadataCache cache(options);
    fill(cache);
    for (auto _ : state)
        cache.saveNow();
    state.counters["file_MB"] = static_cast<double>(QFileInfo(*options.filePath).size()) / 1e6;
}
BENCHMARK(BM_CacheSave50k)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_CacheLoad50k(benchmark::State& state)
{
    QTemporaryDir folder;
    Tolva::MetadataCache::Options options;
    options.filePath = folder.filePath("metadata-cache-v3.bin");
    {
        // The inner scope ends this cache before its file is read back, so it is no longer around
        // when the timed rounds rewrite the same path.
        Tolva::MetadataCache cache(options);
        fill(cache);
        cache.saveNow();
    }
    // Keeps the saved file in memory, so every round can start from identical bytes without
    // filling and saving a cache again.
    const QByteArray saved = [&] {
        QFile file(*options.filePath);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    qint64 loaded = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A load drops entries whose files are gone: put the file back for every round.
        QFile file(*options.filePath);
        file.open(QIODevice::WriteOnly);
        file.write(saved);
        // QFile buffers writes; closing flushes them, so the load sees the complete file.
        file.close();
        auto cache = std::make_unique<Tolva::MetadataCache>(options);
        state.ResumeTiming();
        // The only work inside the time: restoring the file, constructing the cache, reading its
        // statistics and destroying it all happen while the timer is paused.
        cache->ensureLoaded();
        state.PauseTiming();
        loaded = cache->statistics().currentSize;
        cache.reset();
        // The timer must be running when the round ends, because the next one opens with
        // PauseTiming.
        state.ResumeTiming();
    }
    state.counters["entries"] = static_cast<double>(loaded);
}
BENCHMARK(BM_CacheLoad50k)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // The extractor is dropped before the temporary folder whose files it has read.
    return BenchSupport::runBenchmarks(argc, argv, {.setUp = makeCorpus, .tearDown = [] {
                                                        warm.reset();
                                                        corpus.reset();
                                                    }});
}
