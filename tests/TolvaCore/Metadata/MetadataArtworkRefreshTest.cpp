// Songs whose artwork may have changed are refreshed once their file took the edit.
#include "../LibraryWritesFixture.h"

#include "TagBridge/AudioFixtures.h"
#include "TagBridge/TagLibWrapper.h"
#include "TolvaCore/Metadata/MetadataSongWriter.h"
#include "TolvaModel/Entities/Song.h"

namespace LibraryWritesTesting {
namespace {

// Each case makes a song with a file of its own through songWithFile() and edits it through
// write(). The fixture's artwork object counts the refreshes that follow.
class MetadataArtworkRefreshTest : public LibraryWritesTest {
protected:
    void SetUp() override { makeLibrary(); }

    // A song that is not playable gets a text file under the same kind of name, so the song looks
    // ordinary but writing its tags fails.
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

    // Runs one edit to its end: draining the queue finishes the file work, and runPending() then
    // runs what was scheduled, after which the completion must have been called. It sets a local
    // by reference, so it has to run before this returns. settle() comes last so that the caller
    // counts refreshes afterwards.
    void write(const Metadata::Item& item, const SongList& songs)
    {
        MetadataSongWriter writer(library, writer_);
        bool done = false;
        writer.write({item}, songs, [&](std::vector<SongWriteFailure>) { done = true; });
        MetadataWriter::fileRewriteQueue().drain();
        time.runPending();
        ASSERT_TRUE(done);
        settle();
    }

    std::shared_ptr<MetadataWriter> writer_ = std::make_shared<MetadataWriter>();
};

TEST_F(MetadataArtworkRefreshTest, SongsWhoseArtworkMayHaveChangedAreRefreshedOnceTheirFileTookTheEdit)
{
    const auto item = [](Metadata::Key key) { return Metadata::Item{Metadata::Field::of(key), QStringLiteral("New")}; };
    const QByteArray cover = QByteArray(1, char(0x89)) + QByteArray("PNG cover");
    // refreshed is the exact number of refreshes expected for the one song written, so a second
    // refresh fails as well as a missing one.
    struct Case {
        Metadata::Item item;
        bool playable;
        int refreshed;
        std::optional<QByteArray> picture; // what the file holds afterwards
    };
    const Case cases[] = {
        {item(Metadata::Key::albumTitle), true, 1, std::nullopt},
        {item(Metadata::Key::albumArtistName), true, 1, std::nullopt},
        {item(Metadata::Key::artistName), true, 1, std::nullopt},
        {item(Metadata::Key::title), true, 0, std::nullopt}, // the artwork it shows cannot have changed
        {item(Metadata::Key::genre), true, 0, std::nullopt},
        {item(Metadata::Key::albumTitle), false, 0, std::nullopt}, // the write failed: nothing changed
        {Metadata::artworkItem(cover), true, 1, cover},
        {Metadata::artworkItem(cover), false, 0, std::nullopt},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index);
        // The counter belongs to the fixture and would otherwise add up over the cases.
        artwork->refreshed = 0;
        // The index gives every case a fresh file, song0.flac, song1.flac and so on, so a cover
        // written by one case cannot show up in another. The trace above reads the index before it
        // is raised and so matches the file name.
        const SongPtr song = songWithFile(QStringLiteral("song%1.flac").arg(index++), c.playable);
        write(c.item, {song});
        EXPECT_EQ(artwork->refreshed, c.refreshed);
        // Only a real audio file can be asked for its picture. After a text edit it must still
        // have none.
        if (c.playable) {
            EXPECT_EQ(TagLibWrapper::getArtwork(song->assetUrl().toLocalFile()), c.picture);
        }
    }
}

} // namespace
} // namespace LibraryWritesTesting
