// Reading tags in parallel keeps the input order, reports broken files and carries on, and caches repeat runs.
#include "TagBridge/AudioFixtures.h"
#include "TolvaCore/Metadata/ConcurrentSongDataExtractor.h"
#include "TagBridge/TagLibWrapper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <mutex>

using namespace Tolva;

namespace {

// Runs the extractor over a set of small tagged files and checks what comes back: records,
// failures, cache counts, progress and batches. The files are made once for the suite, while the
// extractors are made inside the tests with a cache in memory, so no test sees what another has
// cached. A plain run returns its records in the result; a streaming run hands them out in batches
// and returns only counts and failures. Batch callbacks lock what they collect, and order is
// restored by sorting where it matters.
MetadataCache::Options memoryOnly()
{
    MetadataCache::Options options;
    options.filePath = std::nullopt;
    return options;
}

// The files are static because copying and tagging 120 of them for each test would be slow. Tests
// therefore read them but do not change them.
class ConcurrentSongDataExtractorTest : public ::testing::Test {
protected:
    // The small FLAC of the fixtures, copied and tagged here: no tool is forked, so the sanitizers see
    // every thread of the run.
    static void SetUpTestSuite()
    {
        // A repeated run makes its files again: nothing of the last run's may stay listed.
        songs_.clear();
        folder_ = std::make_unique<QTemporaryDir>();
        const QString source = QStringLiteral(TOLVA_TEST_FIXTURES) + "/silence.flac";
        for (int index = 0; index < 120; ++index) {
            // The number is padded to three digits, so sorting by URL gives the order of the
            // indexes: song-009 comes before song-010. The streaming tests rely on this.
            const QString copy = QDir(folder_->path()).filePath(QStringLiteral("song-%1.flac").arg(index, 3, 10, QLatin1Char('0')));
            QFile::copy(source, copy);
            QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            TagLibWrapper::setMetadata(copy, {{"TITLE", QStringLiteral("Song %1").arg(index)}, {"TRACKNUMBER", QStringLiteral("%1/120").arg(index + 1)}});
            songs_.append(copy);
        }
        broken_ = AudioFixtures::makeBroken(QDir(folder_->path()).filePath("broken"), source);
    }
    static void TearDownTestSuite()
    {
        songs_.clear();
        broken_.clear();
        // Dropping the QTemporaryDir deletes the folder with the songs, so the lists that name
        // them are emptied first.
        folder_.reset();
    }

    static inline std::unique_ptr<QTemporaryDir> folder_;
    static inline QStringList songs_;
    static inline QStringList broken_;
};

TEST_F(ConcurrentSongDataExtractorTest, KeepsInputOrderAndReportsBrokenFilesWhileTheWalkGoesOn)
{
    ConcurrentSongDataExtractor extractor(memoryOnly(), 4);
    QStringList paths = songs_.mid(0, 10);
    // Fifteen paths go in: ten songs, two broken files, one missing, one folder and one in the
    // trash. The last two give neither a record nor a failure, which leaves ten records and three
    // failures. The failures keep the input order too, so the missing file comes third.
    paths.insert(3, broken_.at(0));
    paths.insert(7, broken_.at(2));
    paths.append(QDir(folder_->path()).filePath("missing.flac"));
    paths.append(folder_->path()); // a folder: skipped
    paths.append(folder_->path() + "/.Trash/song.flac");

    const ExtractionResult result = extractor.extractSongData(paths);
    ASSERT_EQ(result.records.size(), 10u);
    for (int index = 0; index < 10; ++index) {
        EXPECT_EQ(result.records[static_cast<std::size_t>(index)].assetURL, QUrl::fromLocalFile(songs_.at(index)));
        EXPECT_EQ(result.records[static_cast<std::size_t>(index)].title, QStringLiteral("Song %1").arg(index));
    }
    ASSERT_EQ(result.failures.size(), 3u);
    EXPECT_EQ(result.failures[0].path, broken_.at(0));
    EXPECT_EQ(result.failures[0].code, MetadataReadErrorCode::notAudio);
    EXPECT_EQ(result.failures[2].code, MetadataReadErrorCode::notFound);
}

TEST_F(ConcurrentSongDataExtractorTest, SecondRunComesFromTheCache)
{
    ConcurrentSongDataExtractor extractor(memoryOnly(), 4);
    const ExtractionResult first = extractor.extractSongData(songs_.mid(0, 20));
    EXPECT_EQ(first.cacheMisses, 20);
    const ExtractionResult second = extractor.extractSongData(songs_.mid(0, 20));
    EXPECT_EQ(second.cacheHits, 20);
    EXPECT_EQ(second.cacheMisses, 0);
    EXPECT_EQ(second.records, first.records);
}

// A streaming run past the cache reads every file from disk, even one the cache holds, and leaves the
// cache as it was; its records are those a cached run hands out.
TEST_F(ConcurrentSongDataExtractorTest, ARunPastTheCacheReadsEveryFileAndRemembersNone)
{
    ConcurrentSongDataExtractor extractor(memoryOnly(), 4);
    const ExtractionResult cached = extractor.extractSongData(songs_.mid(0, 5));
    ASSERT_EQ(extractor.cache().statistics().currentSize, 5);
    ASSERT_EQ(extractor.filesRead(), 5);

    std::mutex mutex;
    std::vector<SongDataContainer> records;
    std::promise<ExtractionResult> finished;
    extractor.startSongDataStreaming(songs_.mid(0, 30), 7, [&](std::vector<SongDataContainer> batch) {
        std::lock_guard lock(mutex);
        records.insert(records.end(), batch.begin(), batch.end());
    }, [&](ExtractionResult result) { finished.set_value(std::move(result)); }, ConcurrentSongDataExtractor::CacheUse::bypass);
    // The future is ready once the run has ended, so the records can be read from here on without
    // the lock.
    const ExtractionResult result = finished.get_future().get();
    EXPECT_EQ(result.cacheHits, 0);
    EXPECT_EQ(result.cacheMisses, 30);
    EXPECT_TRUE(result.records.empty());
    // Five files from the cached run and thirty from this one. Had the five cached songs been
    // served from memory, the sum would be 30.
    EXPECT_EQ(extractor.filesRead(), 35);
    EXPECT_EQ(extractor.cache().statistics().currentSize, 5);
    EXPECT_EQ(extractor.cache().statistics().totalHits, 0);
    ASSERT_EQ(records.size(), 30u);
    // Batches arrive in no fixed order, as several workers fill them. After sorting, the first
    // five are the songs the cached run returned.
    std::sort(records.begin(), records.end(), [](const SongDataContainer& a, const SongDataContainer& b) {
        return a.assetURL.toString() < b.assetURL.toString();
    });
    EXPECT_EQ(std::vector<SongDataContainer>(records.begin(), records.begin() + 5), cached.records);
}

// A walk's files are read as given: the same records as any paths give, a file gone meanwhile is a
// failure of its own, and the trash is still left out.
TEST_F(ConcurrentSongDataExtractorTest, AWalksFilesAreReadAsGiven)
{
    const QString trashed = folder_->path() + QStringLiteral("/.Trash-1000/files/song.flac");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(trashed).absolutePath()));
    ASSERT_TRUE(QFile::copy(songs_.front(), trashed));
    const QString gone = folder_->path() + QStringLiteral("/gone.flac");
    const QStringList given = songs_.mid(0, 6) << gone << trashed;
    // Both ways of naming the sources run over the same list, with a new extractor for each, so
    // neither can profit from the other's cache.
    const auto streamed = [&](ConcurrentSongDataExtractor::Sources sources) {
        ConcurrentSongDataExtractor extractor(memoryOnly(), 3);
        std::mutex mutex;
        std::vector<SongDataContainer> records;
        std::promise<ExtractionResult> finished;
        extractor.startSongDataStreaming(given, 1, [&](std::vector<SongDataContainer> batch) {
            std::lock_guard lock(mutex);
            records.insert(records.end(), batch.begin(), batch.end());
        }, [&](ExtractionResult result) { finished.set_value(std::move(result)); }, ConcurrentSongDataExtractor::CacheUse::bypass, sources);
        const ExtractionResult result = finished.get_future().get();
        std::sort(records.begin(), records.end(), [](const SongDataContainer& a, const SongDataContainer& b) {
            return a.assetURL.toString() < b.assetURL.toString();
        });
        // One failure means the copy in the trash was skipped and not reported, though that file
        // does exist.
        EXPECT_EQ(result.failures.size(), 1u);
        EXPECT_EQ(result.failures.front().path, gone);
        EXPECT_EQ(result.failures.front().code, MetadataReadErrorCode::notFound);
        return records;
    };
    const std::vector<SongDataContainer> asGiven = streamed(ConcurrentSongDataExtractor::Sources::resolvedFiles);
    // Without the size check, two runs that returned nothing would count as equal.
    EXPECT_EQ(asGiven.size(), 6u);
    EXPECT_EQ(asGiven, streamed(ConcurrentSongDataExtractor::Sources::anyPaths));
}

TEST_F(ConcurrentSongDataExtractorTest, ProgressReportsEveryFiftiethAndEndsAtOne)
{
    ConcurrentSongDataExtractor extractor(memoryOnly(), 3);
    // The numbers fit a step of count / 50, but at least one: 120 / 50 gives 2 and so 60 reports,
    // while 30 / 50 gives 0, taken as 1, and so 30. The second round asks for songs the first has
    // read, so cached files are reported as well.
    for (const auto& [count, reports] : {std::pair(120, 60), std::pair(30, 30)}) {
        std::mutex mutex;
        std::vector<double> fractions;
        extractor.extractSongData(songs_.mid(0, count), [&](double fraction) {
            std::lock_guard lock(mutex);
            fractions.push_back(fraction);
        });
        EXPECT_EQ(static_cast<int>(fractions.size()), reports) << count;
        EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
        // With three workers the reports could overtake one another; they must still arrive in
        // rising order.
        EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    }
}

TEST_F(ConcurrentSongDataExtractorTest, StreamingHandsOutFullBatchesThenTheRest)
{
    ConcurrentSongDataExtractor extractor(memoryOnly(), 4);
    QStringList paths = songs_.mid(0, 105);
    paths.append(songs_.at(0)); // the same file twice gives two records
    std::mutex mutex;
    std::vector<std::size_t> sizes;
    const ExtractionResult result = extractor.extractSongDataStreaming(paths, 50, [&](std::vector<SongDataContainer> batch) {
        std::lock_guard lock(mutex);
        sizes.push_back(batch.size());
    });
    // 106 paths give two full batches of 50 and a rest of 6. Sorting makes the check independent
    // of which batch arrives first.
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<std::size_t>{6, 50, 50}));
    EXPECT_TRUE(result.failures.empty());
}

// Quitting during a run: the files in hand are finished and handed out, no other file is read, the run
// ends once, and a run started after ends at once.
TEST_F(ConcurrentSongDataExtractorTest, AStoppedRunEndsAfterTheFilesInHand)
{
    ConcurrentSongDataExtractor extractor(memoryOnly(), 2);
    std::promise<void> firstBatch;
    std::promise<void> released;
    // Shared, because both workers may wait on it at the same time, and a plain future can be
    // waited for and read by one holder.
    const std::shared_future<void> release = released.get_future().share();
    std::atomic<int> handedOut = 0;
    std::promise<ExtractionResult> finished;
    extractor.startSongDataStreaming(songs_, 1, [&](std::vector<SongDataContainer> batch) {
        // fetch_add answers the count before adding, so just one worker sees 0. A second set_value
        // on the promise would throw.
        if (handedOut.fetch_add(static_cast<int>(batch.size())) == 0)
            firstBatch.set_value();
        release.wait();
    }, [&](ExtractionResult result) { finished.set_value(std::move(result)); });
    firstBatch.get_future().wait();
    // Stopping comes before the release, while the workers are held in their callbacks; the other
    // way round they could take further files first. It also means stop() has to return without
    // waiting for the workers, or the test would hang here.
    extractor.stop();
    released.set_value();
    const ExtractionResult result = finished.get_future().get();
    EXPECT_GE(handedOut.load(), 1);
    EXPECT_LE(handedOut.load(), 2); // one file in each worker's hand
    // Files read and files handed out must be equal in number: nothing that was read is dropped by
    // the stop.
    EXPECT_EQ(result.cacheHits + result.cacheMisses, handedOut.load());

    const ExtractionResult later = extractor.extractSongData(songs_.mid(0, 3));
    EXPECT_TRUE(later.records.empty());
}

TEST_F(ConcurrentSongDataExtractorTest, EmptyInputReturnsAtOnce)
{
    ConcurrentSongDataExtractor extractor(memoryOnly(), 2);
    int reports = 0;
    // The one path given lies in the trash, so nothing is left to read once it is skipped. Not
    // even a final report of 1.0 is made.
    const ExtractionResult result = extractor.extractSongData({folder_->path() + "/.Trash/a.flac"}, [&](double) { ++reports; });
    EXPECT_TRUE(result.records.empty());
    EXPECT_EQ(reports, 0);
}

} // namespace
