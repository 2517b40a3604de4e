// The tag cache hands out copies, drops changed or deleted files, and keeps its file exact and soon on disk.
#include "TolvaCore/Metadata/MetadataCache.h"
#include "TolvaCore/Metadata/MetadataCacheFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utime.h>

#include <chrono>
#include <thread>

using namespace Tolva;

namespace {

// Each test gets its own temporary folder holding both the cache file and the pretend audio files.
// The records are made by hand, so those files need no real audio: what counts is their size and
// modification time, which FileStamp::of reads and the cache compares.
class MetadataCacheTest : public ::testing::Test {
protected:
    // Tests that plant a cache file themselves pass this same name to audio(), so the spellings
    // must stay equal or the cache would start without the planted file.
    QString cacheFile() const { return dir_.filePath("metadata-cache-v3.bin"); }
    MetadataCache::Options options() const
    {
        MetadataCache::Options made;
        made.filePath = cacheFile();
        return made;
    }
    // Opening for writing truncates, so a second call with the same name replaces the content. The
    // QFile closes on return, which puts the bytes on disk before a caller takes the file's stamp.
    QString audio(const QString& name, const QByteArray& bytes = "audio bytes")
    {
        const QString path = dir_.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }
    // The values are chosen to be hard to keep: non-ASCII letters, quotes, a slash and a newline
    // in the title, a duration with many digits, and -6.37f, which has no exact binary form.
    // Fields left alone keep the defaults of a new record.
    static SongDataContainer record(const QString& path)
    {
        SongDataContainer made(QUrl::fromLocalFile(path));
        made.title = QStringLiteral("Ünïcode \"quoted\" / slash\n");
        made.playbackDuration = 201.123456789;
        made.sampleRate = 44100.0f;
        made.normalizationGainDb = -6.37f;
        made.bitrate = 320;
        made.yearReleased = 1999;
        made.albumTrackNumber = 4;
        made.dateReleased = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
        return made;
    }
    static void setModificationTime(const QString& path, time_t seconds)
    {
        // The access time comes first and the modification time second; both get the same whole
        // second.
        const utimbuf times{seconds, seconds};
        ::utime(QFile::encodeName(path).constData(), &times);
    }

    QTemporaryDir dir_;
};

TEST_F(MetadataCacheTest, HitsAreCopiesAndChangedFilesAreDropped)
{
    // The lookups below are counted at the end, so adding or removing one changes the expected
    // statistics.
    MetadataCache cache(options());
    const QString path = audio("a.flac");
    EXPECT_FALSE(cache.cachedMetadata(path).has_value());
    cache.store(record(path), path, *FileStamp::of(path));
    auto hit = cache.cachedMetadata(path);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(*hit, record(path));
    // The caller changes its own result, and the next lookup must still give the stored title.
    hit->title = QStringLiteral("changed by a caller");
    EXPECT_EQ(cache.cachedMetadata(path)->title, record(path).title);

    // This moment lies in 2001, far from the time the file was just written. The size stays the
    // same, so the date alone has to give the change away.
    setModificationTime(path, 1000000000);
    EXPECT_FALSE(cache.cachedMetadata(path).has_value());
    const MetadataCacheStatistics statistics = cache.statistics();
    // Hits are the two lookups after the store; misses are the one before it and the one after the
    // date change. That last miss also drops the entry, hence one invalidation and an empty table.
    EXPECT_EQ(statistics.totalHits, 2);
    EXPECT_EQ(statistics.totalMisses, 2);
    EXPECT_EQ(statistics.totalInvalidations, 1);
    EXPECT_EQ(statistics.currentSize, 0);
}

TEST_F(MetadataCacheTest, AnEntryHoldsTheStampFromBeforeTheRead)
{
    MetadataCache cache(options());
    const QString path = audio("b.flac");
    // The size here is 11 bytes and becomes 25 after the rewrite, so the stamps differ even if
    // both writes fall within one tick of the file clock.
    const FileStamp before = *FileStamp::of(path);
    // The file changes while it is being read: the entry must not vouch for the new content.
    audio("b.flac", "other, longer audio bytes");
    cache.store(record(path), path, before);
    // entry() compares with the stamp it is handed, while cachedMetadata() goes by the file as it
    // is now. The order matters, because a lookup that finds a changed file drops the entry.
    EXPECT_TRUE(cache.entry(path, before.modificationDate, before.size));
    EXPECT_FALSE(cache.cachedMetadata(path).has_value());
}

TEST_F(MetadataCacheTest, DeletedFilesAndInvalidationsDropEntries)
{
    MetadataCache cache(options());
    const QString gone = audio("gone.flac");
    const QString kept = audio("kept.flac");
    cache.store(record(gone), gone, *FileStamp::of(gone));
    cache.store(record(kept), kept, *FileStamp::of(kept));
    QFile::remove(gone);
    EXPECT_FALSE(cache.cachedMetadata(gone).has_value());
    const FileStamp stamp = *FileStamp::of(kept);
    EXPECT_TRUE(cache.entry(kept, stamp.modificationDate, stamp.size));
    // The date is right and the size is wrong: both halves of the stamp must match.
    EXPECT_FALSE(cache.entry(kept, stamp.modificationDate, -1));
    cache.invalidate(kept);
    cache.invalidate(kept);
    // One is for the deleted file found by the lookup and one for the kept file; invalidating a
    // path that is no longer held adds nothing.
    EXPECT_EQ(cache.statistics().totalInvalidations, 2);
    EXPECT_EQ(cache.statistics().currentSize, 0);
}

TEST_F(MetadataCacheTest, SaveAndLoadKeepEveryValueExactly)
{
    const QString path = audio("c.flac");
    SongDataContainer stored = record(path);
    // Set on purpose to show that this one field is lost on the way through the file.
    stored.dateAdded = QDateTime::currentDateTimeUtc();
    {
        MetadataCache cache(options());
        cache.store(stored, path, *FileStamp::of(path));
        // Saving at once spares the test the save delay; the block then ends this cache before
        // another opens the same file.
        ASSERT_TRUE(cache.saveNow());
    }
    const QByteArray bytes = [&] {
        QFile file(cacheFile());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    // Plain JSON would be readable too, so this checks that the saved bytes really are compressed.
    ASSERT_TRUE(MetadataCacheFile::decompress(bytes).has_value());

    MetadataCache reloaded(options());
    const auto hit = reloaded.cachedMetadata(path);
    ASSERT_TRUE(hit.has_value());
    SongDataContainer expected = stored;
    expected.dateAdded.reset(); // not kept in the file
    EXPECT_EQ(*hit, expected);
    // record() never sets a disc number, so the marker for a missing number has to survive the
    // file as well.
    EXPECT_EQ(hit->discNumber, TagValues::noNumber);
    EXPECT_EQ(reloaded.statistics().diskLoads, 1);
}

TEST_F(MetadataCacheTest, UnreadableOrOtherVersionFilesAreDeleted)
{
    for (const QByteArray& content :
         {QByteArray("random bytes that are neither zstd nor JSON"),
          MetadataCacheFile::compress(R"({"version":2,"timestamp":0,"entries":{}})"),
          MetadataCacheFile::compress(R"({"version":3,"timestamp":0,"entries":{"/a":{"albumTrackNumber":1}}})")}) {
        // audio() overwrites whatever the round before left under the cache file's name.
        audio("metadata-cache-v3.bin", content);
        MetadataCache cache(options());
        // No lookup is made: building the cache is enough for the planted file to be read, refused
        // and removed.
        EXPECT_EQ(cache.statistics().currentSize, 0);
        EXPECT_FALSE(QFileInfo::exists(cacheFile()));
    }
}

TEST_F(MetadataCacheTest, PlainJsonIsReadWithoutVersionCheck)
{
    const QString path = audio("d.flac");
    MetadataCacheTable table;
    // The last two values are times; the fourth is the one that the test for stale entries moves
    // into the past.
    table[path] = MetadataCacheEntry{std::make_shared<const SongDataContainer>(record(path)), *FileStamp::of(path),
                                     MetadataCacheFile::now(), MetadataCacheFile::now()};
    QByteArray json = MetadataCacheFile::encode(table, 0);
    // The pattern must match the encoded text to the letter, since replace leaves the bytes as
    // they are when it finds nothing.
    json.replace("\"version\":4", "\"version\":7");
    audio("metadata-cache-v3.bin", json);
    MetadataCache cache(options());
    EXPECT_TRUE(cache.cachedMetadata(path).has_value());
    // A compressed file counts as one disk load, as the test for saving and loading shows; plain
    // JSON is read without being counted.
    EXPECT_EQ(cache.statistics().diskLoads, 0);
}

TEST_F(MetadataCacheTest, StaleEntriesGoAfterLoading)
{
    const QString fresh = audio("fresh.flac");
    const QString stale = audio("stale.flac");
    const double now = MetadataCacheFile::now();
    MetadataCacheTable table;
    // This entry is 60 seconds inside the limit, which leaves room for a slow run, and the stale
    // one is a second past it. Both stamps match their files, so age alone decides.
    table[fresh] = MetadataCacheEntry{std::make_shared<const SongDataContainer>(record(fresh)), *FileStamp::of(fresh),
                                      now, now - MetadataCache::staleAfterSeconds + 60};
    table[stale] = MetadataCacheEntry{std::make_shared<const SongDataContainer>(record(stale)), *FileStamp::of(stale),
                                      now, now - MetadataCache::staleAfterSeconds - 1};
    audio("metadata-cache-v3.bin", MetadataCacheFile::compress(MetadataCacheFile::encode(table, now)));
    MetadataCache cache(options());
    EXPECT_TRUE(cache.cachedMetadata(fresh).has_value());
    EXPECT_FALSE(cache.cachedMetadata(stale).has_value());
}

TEST_F(MetadataCacheTest, CountLimitEvictsTheLeastRecentlyUsed)
{
    MetadataCache::Options memory;
    // Without a path the cache lives in memory, so the many stores below write no file.
    memory.filePath = std::nullopt;
    MetadataCache cache(memory);
    const SongDataContainer shared(QUrl::fromLocalFile("/music/x.flac"));
    // None of these songs exists on disk. That works because the checks use entry() with this same
    // stamp, where cachedMetadata() would look for the files.
    const FileStamp stamp{1.0, 1};
    for (std::size_t index = 0; index < MetadataCache::countLimit; ++index)
        cache.store(shared, QStringLiteral("/music/%1.flac").arg(index), stamp);
    EXPECT_EQ(cache.statistics().currentSize, 50000);
    cache.store(shared, QStringLiteral("/music/newest.flac"), stamp);
    // Passing the limit cuts the table to 40000, not back to 50000: of 50001 songs stored, 10001
    // are gone. Room for many more stores is left before the next cut.
    EXPECT_EQ(cache.statistics().currentSize, 40000);
    EXPECT_TRUE(cache.entry(QStringLiteral("/music/newest.flac"), 1.0, 1));
    // Song 0 was stored first and not asked for since, so it is the least recently used.
    EXPECT_FALSE(cache.entry(QStringLiteral("/music/0.flac"), 1.0, 1));
}

TEST_F(MetadataCacheTest, ClearEmptiesTheTableAndDeletesTheFile)
{
    const QString path = audio("e.flac");
    {
        MetadataCache cache(options());
        cache.store(record(path), path, *FileStamp::of(path));
        ASSERT_TRUE(cache.saveNow());
        // The file must be there first, or its absence at the end would prove nothing about
        // clear().
        ASSERT_TRUE(QFileInfo::exists(cacheFile()));
        cache.clear();
        EXPECT_EQ(cache.statistics().currentSize, 0);
    }
    // Checked after the cache is destroyed, so a last save on the way out must not bring the file
    // back.
    EXPECT_FALSE(QFileInfo::exists(cacheFile()));
}

} // namespace

// A read is on disk soon after it is stored, not only at the next minute's check or at the end: a crash
// loses at most the save delay's worth of reads.
TEST_F(MetadataCacheTest, AStoreIsSavedAfterTheSaveDelay)
{
    MetadataCache::Options quick = options();
    // Shortened so that the test need not wait for the usual delay.
    quick.saveDelay = std::chrono::milliseconds(20);
    MetadataCache cache(quick);
    const QString path = audio("soon.flac");
    // Nothing runs for the cache when the store arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    cache.store(record(path), path, *FileStamp::of(path));
    bool saved = false;
    // Waits up to 500 × 10 ms, about five seconds, and stops as soon as the file appears. The
    // cache is still alive here, so the file cannot come from a save at its end.
    for (int i = 0; i < 500 && !saved; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        saved = QFileInfo::exists(cacheFile());
    }
    EXPECT_TRUE(saved);
}
