// Songs take their new values only once their file took the edit.
#include "TagBridge/AudioFixtures.h"
#include "TagBridge/TagLibWrapper.h"
#include "TolvaCore/Metadata/MetadataWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>

using namespace Tolva;

#include "Support/EventLoop.h"
#include "TolvaCore/Metadata/MetadataSongWriter.h"
#include "TolvaModel/Entities/Song.h"

namespace {

// Threads run here: the file is the fixtures' FLAC, so nothing is forked in this process.
TEST(MetadataSongWriter, SongsGetTheirValuesOnlyWhenTheirFileTookTheEdit)
{
    QTemporaryDir scratch;
    const QString good = scratch.filePath("good.flac");
    QFile::copy(QStringLiteral(TOLVA_TEST_FIXTURES) + "/silence.flac", good);
    // QFile::copy carries the fixture's permissions over, and those may be read-only.
    QFile::setPermissions(good, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString bad = scratch.filePath("broken.flac");
    // The name says FLAC but the content is text, so the failure comes from writing the tags and
    // not from a missing file.
    AudioFixtures::writeFile(bad, "not audio");
    // The track numbers 2 and 9 matter: the edit below keeps the first and replaces the second.
    auto written = std::make_shared<Song>(Song::Parameters{.assetUrl = QUrl::fromLocalFile(good),
                                                           .title = QStringLiteral("Old"),
                                                           .albumTrackNumber = 2,
                                                           .albumTrackCount = 9});
    auto failed = std::make_shared<Song>(Song::Parameters{.assetUrl = QUrl::fromLocalFile(bad), .title = QStringLiteral("Old")});
    MetadataSongWriter songWriter({}, std::make_shared<MetadataWriter>());
    // Unset means that the callback has not run yet; an empty list would mean that it ran and
    // every write succeeded.
    std::optional<std::vector<SongWriteFailure>> failures;
    // The marker before "/12" leaves each song its own track number and sets just the total, so 2
    // of 9 becomes 2 of 12.
    songWriter.write({Metadata::Item{Metadata::Field::of(Metadata::Key::title), QStringLiteral("New")},
                      Metadata::Item{Metadata::Field::of(Metadata::Key::trackNumber), Metadata::multipleValuesMarker + "/12"}},
                     {written, failed}, [&](std::vector<SongWriteFailure> result) { failures = std::move(result); });
    // The result arrives through the event loop, so merely blocking here would wait in vain.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return failures.has_value(); }));
    // Must stop the test on a mismatch, since the next lines read element 0.
    ASSERT_EQ(failures->size(), 1u);
    EXPECT_EQ(failures->at(0).song, failed);
    EXPECT_EQ(failures->at(0).code, MetadataWriteErrorCode::tagWriteFailed);
    EXPECT_EQ(failed->title(), "Old");
    EXPECT_EQ(written->title(), "New");
    EXPECT_EQ(written->albumTrackNumber(), 2);
    EXPECT_EQ(written->albumTrackCount(), 12);
    const auto tags = TagLibWrapper::getMetadata(good);
    EXPECT_EQ(tags->value("TITLE").toString(), "New");
    // The file got the pair already resolved for this song, not the marker's text.
    EXPECT_EQ(tags->value("TRACKNUMBER").toString(), "2/12");
}

// The rewrite runs after its caller let go of the writer and of the song writer: the queued work holds
// the writer it was handed, whose refresher then hears of the file.
TEST(MetadataSongWriter, AQueuedRewriteKeepsTheWriterItWasHanded)
{
    QTemporaryDir scratch;
    const QString path = scratch.filePath("kept.flac");
    QFile::copy(QStringLiteral(TOLVA_TEST_FIXTURES) + "/silence.flac", path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const auto song = std::make_shared<Song>(Song::Parameters{.assetUrl = QUrl::fromLocalFile(path), .title = QStringLiteral("Old")});
    std::promise<void> release;
    // Holds up the queue so that the rewrite queued below cannot start yet. The future is shared
    // because a lambda holding a plain one could not be copied.
    MetadataWriter::fileRewriteQueue().async([held = release.get_future().share()] { held.wait(); });
    // Declared outside the block, as are the failures, because the callbacks write to them by
    // reference after the block has ended.
    QStringList refreshed;
    std::optional<std::vector<SongWriteFailure>> failures;
    {
        auto writer = std::make_shared<MetadataWriter>();
        writer->setCacheRefresher([&refreshed](const QString& rewritten) { refreshed.push_back(rewritten); });
        // The song writer is a temporary and is gone at the end of this statement; the test's own
        // pointer to the writer goes with the block.
        MetadataSongWriter({}, writer).write({Metadata::Item{Metadata::Field::of(Metadata::Key::title), QStringLiteral("New")}}, {song},
                                             [&](std::vector<SongWriteFailure> result) { failures = std::move(result); });
    }
    // Released only now, when neither object has an owner left in the test. Releasing earlier
    // could let the rewrite finish while they still lived.
    release.set_value();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return failures.has_value(); }));
    EXPECT_TRUE(failures->empty());
    EXPECT_EQ(song->title(), "New");
    EXPECT_EQ(TagLibWrapper::getMetadata(path)->value("TITLE").toString(), "New");
    // Exactly one call is expected. The path is canonical because the temporary folder may itself
    // be reached through a link.
    EXPECT_EQ(refreshed, QStringList{QFileInfo(path).canonicalFilePath()});
}

} // namespace
