#include "../LibraryWritesFixture.h"

#include "TagBridge/AudioFixtures.h"
#include "TolvaCore/Metadata/MetadataSongWriter.h"
#include "TolvaModel/Entities/Song.h"

namespace LibraryWritesTesting {
namespace {

class MetadataArtworkRefreshTest : public LibraryWritesTest {
protected:
    void SetUp() override { makeLibrary(); }

    SongPtr songWithFile(const QString& name, bool playable = true)
    {
        const QString path = QDir(libraryFolder).filePath(name);
        if (playable) {
            QFile::copy(QStringLiteral(TOLVA_TEST_FIXTURES) + "/silence.flac", path);
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        } else {
            AudioFixtures::writeFile(path, "not audio");
        }
        return std::make_shared<Song>(Song::Parameters{.assetUrl = QUrl::fromLocalFile(path),
                                                       .title = QStringLiteral("Old"),
                                                       .albumTitle = QStringLiteral("Old Album")});
    }

    void write(Metadata::Key key, const SongList& songs)
    {
        MetadataSongWriter writer(library, writer_);
        bool done = false;
        writer.write({Metadata::Item{Metadata::Field::of(key), QStringLiteral("New")}}, songs,
                     [&](std::vector<SongWriteFailure>) { done = true; });
        MetadataWriter::fileRewriteQueue().drain();
        time.runPending();
        ASSERT_TRUE(done);
        settle();
    }

    MetadataWriter writer_;
};

TEST_F(MetadataArtworkRefreshTest, SongsWhoseArtworkMayHaveChangedAreRefreshedOnceTheirFileTookTheEdit)
{
    struct Case {
        Metadata::Key key;
        bool playable;
        int refreshed;
    };
    const Case cases[] = {
        {Metadata::Key::albumTitle, true, 1},
        {Metadata::Key::albumArtistName, true, 1},
        {Metadata::Key::artistName, true, 1},
        {Metadata::Key::title, true, 0},   // the artwork it shows cannot have changed
        {Metadata::Key::genre, true, 0},
        {Metadata::Key::albumTitle, false, 0}, // the write failed: nothing changed
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index);
        artwork->refreshed = 0;
        write(c.key, {songWithFile(QStringLiteral("song%1.flac").arg(index++), c.playable)});
        EXPECT_EQ(artwork->refreshed, c.refreshed);
    }
}

} // namespace
} // namespace LibraryWritesTesting
