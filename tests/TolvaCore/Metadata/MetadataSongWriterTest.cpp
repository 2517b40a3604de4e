// Songs take their new values only once their file took the edit.
#include "TagBridge/AudioFixtures.h"
#include "TagBridge/TagLibWrapper.h"
#include "TolvaCore/Metadata/MetadataWriter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
    QFile::setPermissions(good, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString bad = scratch.filePath("broken.flac");
    AudioFixtures::writeFile(bad, "not audio");
    auto written = std::make_shared<Song>(Song::Parameters{.assetUrl = QUrl::fromLocalFile(good),
                                                           .title = QStringLiteral("Old"),
                                                           .albumTrackNumber = 2,
                                                           .albumTrackCount = 9});
    auto failed = std::make_shared<Song>(Song::Parameters{.assetUrl = QUrl::fromLocalFile(bad), .title = QStringLiteral("Old")});
    MetadataWriter writer;
    MetadataSongWriter songWriter({}, writer);
    std::optional<std::vector<SongWriteFailure>> failures;
    songWriter.write({Metadata::Item{Metadata::Field::of(Metadata::Key::title), QStringLiteral("New")},
                      Metadata::Item{Metadata::Field::of(Metadata::Key::trackNumber), Metadata::multipleValuesMarker + "/12"}},
                     {written, failed}, [&](std::vector<SongWriteFailure> result) { failures = std::move(result); });
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return failures.has_value(); }));
    ASSERT_EQ(failures->size(), 1u);
    EXPECT_EQ(failures->at(0).song, failed);
    EXPECT_EQ(failures->at(0).code, MetadataWriteErrorCode::tagWriteFailed);
    EXPECT_EQ(failed->title(), "Old");
    EXPECT_EQ(written->title(), "New");
    EXPECT_EQ(written->albumTrackNumber(), 2);
    EXPECT_EQ(written->albumTrackCount(), 12);
    const auto tags = TagLibWrapper::getMetadata(good);
    EXPECT_EQ(tags->value("TITLE").toString(), "New");
    EXPECT_EQ(tags->value("TRACKNUMBER").toString(), "2/12");
}

} // namespace
