// An extractor and its cache hold threads only while they have something to do.
#include "TolvaCore/Metadata/ConcurrentSongDataExtractor.h"
#include "TolvaCore/Metadata/MetadataCache.h"

#include "VeskKitCore/Dispatch/SerialQueue.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace Tolva;

namespace {

// The process's threads, and those among them with the given name.
int threadsNamed(const QString& name = {})
{
    // Linux lists each thread of the process as a directory under /proc/self/task, so the number
    // of entries is the number of live threads.
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
        // An empty name counts the thread without opening its comm file. Otherwise the name is
        // compared after trimming, because the kernel ends it with a newline. A thread that ends
        // between the listing and the open fails to open and is not counted.
        if (name.isEmpty() || (comm.open(QIODevice::ReadOnly) && QString::fromUtf8(comm.readAll()).trimmed() == name))
            ++count;
    }
    return count;
}

// Polls up to 500 times with 10 ms between tries, so about 5 seconds, then checks once more after
// the last sleep. A condition that holds early costs no further waiting.
bool eventually(const std::function<bool()>& condition)
{
    for (int i = 0; i < 500; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

class IdleThreadsTest : public ::testing::Test {
protected:
    // With 30 ms an idle thread can end well within the wait of eventually().
    void SetUp() override { VeskKitCore::setIdleThreadLifetime(std::chrono::milliseconds(30)); }
    void TearDown() override { VeskKitCore::setIdleThreadLifetime(lifetime_); }

    QString file(const QString& name)
    {
        const QString path = dir_.filePath(name);
        QFile made(path);
        made.open(QIODevice::WriteOnly);
        made.write("not audio");
        return path;
    }

    QTemporaryDir dir_;
    // Initialised when the fixture is constructed, which is before SetUp() changes the setting, so
    // TearDown() puts back the earlier value.
    std::chrono::milliseconds lifetime_ = VeskKitCore::idleThreadLifetime();
};

TEST_F(IdleThreadsTest, AnExtractorWithNothingToReadHoldsNoThread)
{
    const int before = threadsNamed();
    {
        std::vector<std::unique_ptr<ConcurrentSongDataExtractor>> extractors;
        for (int i = 0; i < 3; ++i)
            extractors.push_back(std::make_unique<ConcurrentSongDataExtractor>(
                MetadataCache::Options{dir_.filePath(QStringLiteral("cache%1.bin").arg(i))}, 4));
        EXPECT_EQ(extractors[0]->maxConcurrentOperations(), 4u);
        // At most, not equal: a thread counted in before may have ended meanwhile, which is no
        // failure.
        EXPECT_LE(threadsNamed(), before);
    }
}

TEST_F(IdleThreadsTest, ThreadsStartedForARunEndOnceItIsDone)
{
    MetadataCache::Options options{dir_.filePath(QStringLiteral("cache.bin"))};
    options.saveDelay = std::chrono::milliseconds(10);
    ConcurrentSongDataExtractor extractor(options, 3);
    QStringList paths;
    for (int i = 0; i < 12; ++i)
        paths << file(QStringLiteral("%1.flac").arg(i));
    const ExtractionResult result = extractor.extractSongData(paths);
    EXPECT_EQ(result.failures.size(), 12u); // nothing here is audio: each file was still looked at
    // The kernel keeps at most 15 characters of a thread name, and SongDataExtract has exactly 15.
    EXPECT_TRUE(eventually([] { return threadsNamed(QStringLiteral("SongDataExtract")) == 0; }));

    // A stored record is saved after its delay, by work that then ends as well.
    const QString path = file(QStringLiteral("stored.flac"));
    extractor.cache().store(SongDataContainer(QUrl::fromLocalFile(path)), path, *FileStamp::of(path));
    // The file is awaited first because it proves that the save ran. A count of zero alone could
    // also be seen before that work had started.
    EXPECT_TRUE(eventually([&] { return QFile::exists(*options.filePath); }));
    EXPECT_TRUE(eventually([] { return threadsNamed(QStringLiteral("MetadataCache")) == 0; }));
}

} // namespace
