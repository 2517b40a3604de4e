// The watch link delivers spooled payloads in order, one watch at a time, and resends a file cut off.
#include "TolvaKernel/Watch/WatchSyncMessages.h"
#include "WatchTransfer/Link/WatchSocketLink.h"

#include "Support/EventLoop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

using namespace Tolva;

namespace {

// Records what a link delivers.
class Recorder final : public WatchSessionLinkDelegate {
public:
    // The error is absent when the transfer succeeded.
    struct Finished {
        std::optional<QString> filename;
        std::optional<WatchLinkError> error;
    };
    struct Received {
        QString path;
        std::optional<QVariantMap> metadata;
    };

    void linkDidActivate(WatchSessionLink&) override { ++activations; }
    void linkDidReceive(WatchSessionLink&, const QByteArray& data) override { data_.push_back(data); }
    // Keeps the path and leaves the file where it is, so a test can read it after the callback has
    // returned.
    void linkDidReceiveFile(WatchSessionLink&, const QString& path, const std::optional<QVariantMap>& metadata) override
    {
        files.push_back({path, metadata});
    }
    void linkDidFinishTransfer(WatchSessionLink&, const std::optional<QString>& filename,
                               const std::optional<WatchLinkError>& error) override
    {
        finished.push_back({filename, error});
    }
    void linkDidFailToSendData(WatchSessionLink&) override { ++lostData; }

    int activations = 0;
    int lostData = 0;
    std::vector<QByteArray> data_;
    std::vector<Received> files;
    std::vector<Finished> finished;
};

// A file that can't be opened reads as empty, which fails a comparison with real content instead
// of stopping the test.
QByteArray fileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed assertion leaves this helper but not the test that called it; the failure is still
// recorded. The file is flushed and closed on return, before a link reads it.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The song id is the same for all, because these tests tell transfers apart by filename.
QVariantMap audioEnvelope(const QString& name)
{
    return WatchFileEnvelope{QStringLiteral("song"), name, WatchFileEnvelope::Kind::audio}.metadata();
}

class WatchSocketLinkTest : public ::testing::Test {
protected:
    // Both ends share the run folder, where they find each other, while the spool and incoming
    // folders belong to the name. A later link made with the same name therefore takes up the
    // folders of the earlier one.
    std::unique_ptr<WatchSocketLink> makeLink(WatchSocketLink::Role role, const QString& name, Recorder& recorder)
    {
        auto link = std::make_unique<WatchSocketLink>(role, path(QStringLiteral("run")), path(name + "/spool"),
                                                      path(name + "/incoming"));
        // Short, so a watch that was turned away or cut off tries again within the time a test
        // waits.
        link->reconnectInterval = std::chrono::milliseconds(20);
        // The recorder is passed by address and has to outlive the link.
        link->setDelegate(&recorder);
        return link;
    }
    QString path(const QString& name) const { return folder.filePath(name); }

    // The order of these members matters. The folder comes first because the links' paths are made
    // from it, and the recorders come before the links so that they are still there while the
    // links are destroyed.
    QTemporaryDir folder;
    Recorder programEvents;
    Recorder watchEvents;
    std::unique_ptr<WatchSocketLink> program = makeLink(WatchSocketLink::Role::program, QStringLiteral("program"), programEvents);
    std::unique_ptr<WatchSocketLink> watch = makeLink(WatchSocketLink::Role::watch, QStringLiteral("watch"), watchEvents);
};

} // namespace

TEST_F(WatchSocketLinkTest, SpooledPayloadsArriveInOrderOnceBothEndsAreActive)
{
    // Neither end is active yet, so both payloads wait in the spool and must leave it in the order
    // they were sent.
    program->send("first");
    program->send("second");
    EXPECT_FALSE(program->isReachable());
    program->activate();
    ASSERT_TRUE(program->isListening());
    QFileInfo run(path(QStringLiteral("run")));
    // Group and others may neither list nor enter the folder where the two ends meet.
    EXPECT_EQ(run.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther), 0);

    watch->activate();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return watchEvents.data_.size() == 2; }));
    EXPECT_EQ(watchEvents.data_, (std::vector<QByteArray>{"first", "second"}));
    EXPECT_EQ(watchEvents.activations, 1);
    EXPECT_EQ(programEvents.activations, 1);
    EXPECT_TRUE(program->isReachable());

    // The same connection carries payloads the other way, from watch to program.
    watch->send("status");
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return programEvents.data_.size() == 1; }));
    EXPECT_EQ(programEvents.data_[0], QByteArray("status"));
}

TEST_F(WatchSocketLinkTest, AFileArrivesWithItsEnvelopeAndLeavesTheOutstandingList)
{
    const QString source = path(QStringLiteral("0123456789abcdef.mp3"));
    // This makes 786,449 bytes, seventeen more than three full blocks of 256 KiB, so the end of
    // the file falls inside a block. The single y near the start would reveal content that had
    // shifted.
    QByteArray content(3 * 256 * 1024 + 17, 'x');
    content[5] = 'y';
    writeFile(source, content);
    program->transferFile(source, audioEnvelope(QStringLiteral("0123456789abcdef.mp3")));
    // Nothing exists at this path. The transfer is still accepted and listed, and its failure is
    // reported later through the delegate.
    program->transferFile(path(QStringLiteral("missing.mp3")), audioEnvelope(QStringLiteral("fedcba9876543210.mp3")));
    EXPECT_EQ(program->outstandingTransferFilenames(),
              (QStringList{QStringLiteral("0123456789abcdef.mp3"), QStringLiteral("fedcba9876543210.mp3")}));
    program->activate();
    watch->activate();

    // Both transfers end, one delivered and one failed, and are reported in the order they were
    // queued. The failed one gives the watch no file.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return programEvents.finished.size() == 2; }));
    ASSERT_EQ(watchEvents.files.size(), 1u);
    EXPECT_EQ(fileContent(watchEvents.files[0].path), content);
    EXPECT_TRUE(watchEvents.files[0].path.startsWith(path(QStringLiteral("watch/incoming/"))));
    EXPECT_EQ(watchEvents.files[0].metadata, audioEnvelope(QStringLiteral("0123456789abcdef.mp3")));
    EXPECT_EQ(programEvents.finished[0].filename, QStringLiteral("0123456789abcdef.mp3"));
    EXPECT_FALSE(programEvents.finished[0].error.has_value());
    EXPECT_EQ(programEvents.finished[1].filename, QStringLiteral("fedcba9876543210.mp3"));
    EXPECT_EQ(programEvents.finished[1].error, WatchLinkError::fileUnreadable);
    // A failed transfer leaves the list too, so an unreadable file doesn't stay outstanding for
    // good.
    EXPECT_TRUE(program->outstandingTransferFilenames().isEmpty());
}

TEST_F(WatchSocketLinkTest, OneWatchAtATime)
{
    program->activate();
    watch->activate();
    // Waits until the first watch is in, so that the second surely finds the place taken.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return programEvents.activations == 1; }));
    Recorder secondEvents;
    auto second = makeLink(WatchSocketLink::Role::watch, QStringLiteral("second"), secondEvents);
    second->activate();
    second->send("from the second");
    watch->send("from the first");
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return programEvents.data_.size() == 1; }));
    // Covers several of the 20 ms retry intervals, so the second watch has had chances to get in
    // and was kept out each time.
    TestSupport::processEventsFor(std::chrono::milliseconds(100));
    EXPECT_EQ(secondEvents.activations, 0);
    EXPECT_EQ(programEvents.data_, std::vector<QByteArray>{"from the first"});

    // Once the first goes, the second gets in and its spooled payload follows.
    watch.reset();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return programEvents.data_.size() == 2; }));
    EXPECT_EQ(programEvents.data_[1], QByteArray("from the second"));
}

TEST_F(WatchSocketLinkTest, AFileCutOffIsDiscardedAndSentAgainWhole)
{
    const QString source = path(QStringLiteral("0123456789abcdef.m4a"));
    // At 24 MiB the transfer should last long enough to be cut in the middle.
    QByteArray content(24 * 1024 * 1024, 'a');
    // Marks every 4093rd byte with the low byte of its position: 253 at 4093, 250 at 8186. The
    // step is no power of two, so the marks don't line up with blocks, and a lost or repeated
    // piece would show in the comparison.
    for (qsizetype i = 0; i < content.size(); i += 4093)
        content[i] = char(i);
    writeFile(source, content);
    program->activate();
    program->transferFile(source, audioEnvelope(QStringLiteral("0123456789abcdef.m4a")));
    watch->activate();

    // Wait until part of the file has landed in the watch's folder, then end the watch's link.
    const auto partialLanded = [&] {
        QDirIterator it(path(QStringLiteral("watch/incoming")), QDir::Files, QDirIterator::Subdirectories);
        return it.hasNext() && QFileInfo(it.next()).size() > 0;
    };
    // Also stops when the whole file has arrived, so that the next line can name the reason
    // instead of the wait running out.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return partialLanded() || !watchEvents.files.empty(); }));
    ASSERT_TRUE(watchEvents.files.empty()) << "the file arrived before the cut";
    watch.reset();
    // Checked without running the event loop: the partial file must be gone by the time the link
    // is destroyed.
    EXPECT_TRUE(QDir(path(QStringLiteral("watch/incoming"))).isEmpty());
    // The program still owes the file, since nothing confirmed its arrival.
    EXPECT_EQ(program->outstandingTransferFilenames(), QStringList{QStringLiteral("0123456789abcdef.m4a")});

    Recorder againEvents;
    // Has the same name and so the same folders as the link that was cut off, as when the watch's
    // program starts again.
    auto again = makeLink(WatchSocketLink::Role::watch, QStringLiteral("watch"), againEvents);
    again->activate();
    // Allows more time, because the file is sent again from its beginning.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return programEvents.finished.size() == 1; }, std::chrono::seconds(30)));
    // Each end reports for itself, so the program's finish doesn't prove that the watch's delegate
    // has been called.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return againEvents.files.size() == 1; }));
    // Equal content shows that the second attempt wasn't added to the bytes of the first.
    EXPECT_EQ(fileContent(againEvents.files[0].path), content);
    EXPECT_FALSE(programEvents.finished[0].error.has_value());
}
