// Files from devices arrive whole under safe names, replace nothing, and leave nothing when broken or refused.
#include "TolvaCore/Nearby/Messages/ResourceFrames.h"
#include "TolvaCore/Nearby/Messages/TextMessage.h"
#include "TolvaCore/Nearby/Transport/FileStream.h"
#include "TolvaCore/Nearby/Transport/ResourceInbox.h"

#include "FileFakes.h"

#include "Support/FileSizeLimit.h"

#include "Support/EventLoop.h"

#include "VeskKitCore/Dispatch/Dispatch.h"

#include <QDir>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <gtest/gtest.h>

using namespace Tolva::Multipeer;
using namespace NearbyTest;

namespace {

// Checks the frames that carry a file between devices and the inbox that turns them back into
// files in a staging folder. A file travels as a start frame with id, size and name, then chunks,
// then an end frame saying whether the sender got through it. FileStream makes these messages from
// a file on disk, and the fixture feeds them to the inbox one by one. The inbox reports through
// callbacks posted to the main queue, so a test has to run the event loop before it looks at
// finished.
TEST(ResourceFramesTest, FramesReadBackAsWrittenAndCutOnesAreRefused)
{
    // Includes the edges: a size of zero, a name left empty, a name outside ASCII, a chunk without
    // bytes, and both outcomes of an end.
    const std::vector<ResourceFrame> frames{ResourceStart{7, 3 * 1024 * 1024, QStringLiteral("Sigur Rós, ( ).flac")},
                                            ResourceStart{1, 0, QString()}, ResourceChunk{7, NearbyTest::patternBytes(1000)},
                                            ResourceChunk{9, QByteArray()}, ResourceEnd{7, true}, ResourceEnd{8, false}};
    for (const ResourceFrame& frame : frames) {
        const QByteArray bytes = encodeResourceFrame(frame);
        EXPECT_TRUE(isResourceFrame(bytes));
        EXPECT_EQ(decodeResourceFrame(bytes), frame);
    }
    // Each is wrong in its own way: a tag alone, an id cut to four bytes, an end without its flag,
    // one byte too many after a whole frame, and a name holding 0xff, which never occurs in UTF-8.
    for (const QByteArray& cut : {QByteArray("TOLF"), QByteArray("TOLC1234"), QByteArray("TOLE12345678"),
                                  encodeResourceFrame(ResourceEnd{1, true}) + "x", QByteArray("TOLF1234567812345678\xff")}) {
        EXPECT_FALSE(decodeResourceFrame(cut)) << cut.toHex().toStdString();
    }
}

class ResourceInboxTest : public ::testing::Test {
protected:
    // The staging folder is handed over as a function. The second callback is left empty because
    // no test here looks at it. Only sender is registered, which is what makes stranger a
    // stranger.
    ResourceInboxTest()
        : inbox([this] { return std::optional<QString>(staging()); },
                {[this](const Peer&, const QString& name, quint64) { started.push_back(name); }, {},
                 [this](const Peer& peer, const QString& name, const std::optional<QString>& path) {
                     finished.push_back({peer.fingerprint, name, path});
                 }},
                [](std::function<void()> work) { VeskKitCore::onMainQueue(std::move(work)); })
    {
        sender.fingerprint = QStringLiteral("sender");
        stranger.fingerprint = QStringLiteral("stranger");
        inbox.setSenders({sender.fingerprint});
    }

    QString staging() const { return dir.path() + QStringLiteral("/.tolva-received"); }
    // Hidden files are listed too, so a partial file kept under a dot name would still be counted.
    QStringList staged() const { return QDir(staging()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    // Streams a file from disk into the inbox, as a session would carry it.
    bool stream(const Peer& from, const QString& path, const QString& name, quint64 id)
    {
        // Declared before the stream because the stream's callback writes to it by reference, so
        // it must outlive the stream. If the callback never runs, the result is false.
        std::optional<bool> sent;
        const std::shared_ptr<FileStream> file = FileStream::open(path, name, id, [&](bool ok) { sent = ok; });
        if (!file)
            return false;
        while (const std::optional<QByteArray> message = file->next())
            inbox.receive(from, *message);
        file->finished(true);
        return sent.value_or(false);
    }

    void deliver(const Peer& from, const ResourceFrame& frame) { inbox.receive(from, encodeResourceFrame(frame)); }

    // The files are written on the inbox's writer; their ends are told once they are on disk.
    bool waitForFinished(size_t count)
    {
        // Waits for at least this many, so tests check the exact size afterwards to catch a file
        // reported twice.
        return TestSupport::processEventsUntil([&] { return finished.size() >= count; });
    }

    struct Finished {
        QString from;
        QString name;
        std::optional<QString> path;
    };
    QTemporaryDir dir;
    Peer sender;
    Peer stranger;
    QStringList started;
    std::vector<Finished> finished;
    // Declared last so that it is destroyed first: its callbacks write to started and finished,
    // and its files lie in dir.
    ResourceInbox inbox;
};

TEST_F(ResourceInboxTest, FilesArriveWholeUnderSafeNamesAndNothingIsReplaced)
{
    // The odd 3 bytes keep the size off any round block size, so the last chunk has to be a short
    // one.
    const QByteArray big = NearbyTest::patternBytes(5 * 1024 * 1024 + 3);
    writeBytes(dir.path() + QStringLiteral("/a/01 Intro.mp3"), big);
    writeBytes(dir.path() + QStringLiteral("/b/01 Intro.mp3"), "other song");
    writeBytes(dir.path() + QStringLiteral("/empty.mp3"), {});
    EXPECT_TRUE(stream(sender, dir.path() + QStringLiteral("/a/01 Intro.mp3"), QStringLiteral("01 Intro.mp3"), 1));
    EXPECT_TRUE(stream(sender, dir.path() + QStringLiteral("/b/01 Intro.mp3"), QStringLiteral("01 Intro.mp3"), 2));
    EXPECT_TRUE(stream(sender, dir.path() + QStringLiteral("/empty.mp3"), QStringLiteral("../../escape.mp3"), 3));

    ASSERT_TRUE(waitForFinished(3));
    ASSERT_EQ(finished.size(), 3u);
    for (const Finished& f : finished) {
        ASSERT_TRUE(f.path) << f.name.toStdString();
        // Compares the parent folder, so a name that climbed out through ../ or led into a
        // subfolder would fail here.
        EXPECT_EQ(QFileInfo(*f.path).absolutePath(), QFileInfo(staging()).absoluteFilePath());
    }
    EXPECT_EQ(readBytes(*finished[0].path), big);
    EXPECT_EQ(readBytes(*finished[1].path), "other song");
    EXPECT_NE(*finished[0].path, *finished[1].path);
    EXPECT_EQ(staged().size(), 3);
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/escape.mp3")));
}

TEST_F(ResourceInboxTest, AStrangerIsNotReadAndABrokenFileLeavesNothing)
{
    writeBytes(dir.path() + QStringLiteral("/song.mp3"), NearbyTest::patternBytes(100));
    stream(stranger, dir.path() + QStringLiteral("/song.mp3"), QStringLiteral("song.mp3"), 1);
    EXPECT_TRUE(started.isEmpty());
    EXPECT_TRUE(finished.empty());

    struct Case {
        const char* label;
        std::vector<ResourceFrame> frames;
    };
    // The first two ends claim success, so the inbox has to count for itself: 5 bytes against 4
    // announced, then 3 against 4. In the third the count fits, 3 of 3, and only the false flag
    // makes it fail.
    const std::vector<Case> cases{
        {"more bytes than announced", {ResourceStart{1, 4, QStringLiteral("a.mp3")}, ResourceChunk{1, "12345"}, ResourceEnd{1, true}}},
        {"fewer bytes than announced", {ResourceStart{2, 4, QStringLiteral("b.mp3")}, ResourceChunk{2, "123"}, ResourceEnd{2, true}}},
        {"sender could not read it", {ResourceStart{3, 3, QStringLiteral("c.mp3")}, ResourceChunk{3, "123"}, ResourceEnd{3, false}}},
    };
    for (const Case& c : cases) {
        finished.clear();
        for (const ResourceFrame& frame : c.frames)
            deliver(sender, frame);
        ASSERT_TRUE(waitForFinished(1)) << c.label;
        ASSERT_EQ(finished.size(), 1u) << c.label;
        EXPECT_FALSE(finished[0].path) << c.label;
    }
    finished.clear();
    started.clear();
    // One byte over the limit is refused at the start frame: neither callback runs, and the chunk
    // and end that follow for id 5 are ignored.
    deliver(sender, ResourceStart{5, maximumReceivedFileSize + 1, QStringLiteral("huge.mp3")});
    deliver(sender, ResourceChunk{5, "12345"});
    deliver(sender, ResourceEnd{5, true});
    TestSupport::processEventsFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(started.isEmpty()) << "a file larger than any song is not taken";
    EXPECT_TRUE(finished.empty());
    deliver(sender, ResourceStart{4, 10, QStringLiteral("d.mp3")});
    deliver(sender, ResourceChunk{4, "12345"});
    // The sender leaves with 5 of 10 bytes delivered. The open file is still reported as finished,
    // without a path, so nobody waits for it forever.
    inbox.peerGone(sender);
    ASSERT_TRUE(waitForFinished(1));
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_FALSE(finished[0].path);
    EXPECT_TRUE(staged().isEmpty()) << "no partial file stays";
}

// Many files queued to go at once are opened one at a time as their turn comes, so a push of more files
// than the process may hold open sends them all.
TEST_F(ResourceInboxTest, FilesWaitingToGoHoldNoDescriptors)
{
    constexpr int count = 64;
    for (int i = 0; i < count; ++i)
        writeBytes(dir.path() + QStringLiteral("/many/%1.mp3").arg(i), NearbyTest::patternBytes(1000, i));
    // A limit that leaves 16 descriptors free (new ones take the lowest free numbers below it).
    QSet<int> used;
    for (const QString& fd : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        used.insert(fd.toInt());
    rlim_t limit = 0;
    // Walks up the descriptor numbers until 16 unused ones lie below limit. With 0, 1, 2 and 5 in
    // use, the free ones are 3, 4 and 6 to 19, so limit ends at 20.
    for (int free = 0; free < 16; ++limit)
        free += used.contains(static_cast<int>(limit)) ? 0 : 1;
    rlimit saved{};
    getrlimit(RLIMIT_NOFILE, &saved);
    rlimit low = saved;
    // Only the soft limit is lowered; the hard one stays, so the process may raise it back to the
    // saved value.
    low.rlim_cur = limit;
    setrlimit(RLIMIT_NOFILE, &low);
    std::vector<std::shared_ptr<FileStream>> streams;
    // Sized up front because the callbacks write into it by index through a reference.
    std::vector<std::optional<bool>> sent(count);
    for (int i = 0; i < count; ++i) {
        streams.push_back(FileStream::open(dir.path() + QStringLiteral("/many/%1.mp3").arg(i), QStringLiteral("%1.mp3").arg(i),
                                           static_cast<quint64>(i + 1), [&sent, i](bool ok) { sent[i] = ok; }));
    }
    // All 64 streams exist before the first is read, so if each held its file open, the 16 free
    // descriptors would run out.
    for (const std::shared_ptr<FileStream>& stream : streams) {
        // Skipped rather than asserted, because an assertion would leave the test with the low
        // limit still in force. The missing file then shows in the wait below.
        if (!stream)
            continue;
        while (const std::optional<QByteArray> message = stream->next())
            inbox.receive(sender, *message);
        stream->finished(true);
    }
    const bool arrived = waitForFinished(count);
    // Restored before the first assertion, as a failing ASSERT returns at once and the limit holds
    // for the whole process.
    setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_TRUE(arrived);
    // An empty optional does not equal true, so a stream whose callback never ran counts as
    // failed.
    EXPECT_TRUE(std::ranges::all_of(sent, [](const std::optional<bool>& ok) { return ok == true; }));
    EXPECT_TRUE(std::ranges::all_of(finished, [](const Finished& f) { return f.path.has_value(); }));
    EXPECT_EQ(staged().size(), count);
}

// The disk fills while a file comes: it fails at once, and what was written of it goes.
TEST_F(ResourceInboxTest, AFileThatCannotBeWrittenFailsAndLeavesNothing)
{
    const QString source = dir.path() + QStringLiteral("/song.flac");
    // The source is written before the limit applies, 6 MiB against 1 MiB, so only the staged copy
    // can run into it.
    writeBytes(source, NearbyTest::patternBytes(6 * 1024 * 1024));
    {
        const TestSupport::FileSizeLimit full(1024 * 1024);
        stream(sender, source, QStringLiteral("song.flac"), 1);
        ASSERT_TRUE(waitForFinished(1));
    }
    EXPECT_FALSE(finished[0].path);
    EXPECT_TRUE(staged().isEmpty()) << staged().join(u' ').toStdString();
}

} // namespace
