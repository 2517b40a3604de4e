// Without an image pipeline, or for a playlist, the artwork answer is no image, at once; a library
// album or artist that must read its songs first answers later, and never once cancelled.
#include "TolvaUI/Cells/ImageManagerArtworkProvider.h"

#include "TolvaCore/Artwork/ArtworkDatabase.h"
#include "TolvaCore/Artwork/ArtworkImageCache.h"
#include "TolvaCore/Artwork/ArtworkSongLookup.h"
#include "TolvaCore/Artwork/ImageManager.h"
#include "TolvaCore/Library/Entities/DatabaseAlbum.h"
#include "TolvaCore/Library/Entities/DatabaseArtist.h"
#include "TolvaModel/Entities/Playlist.h"
#include "TolvaModel/Entities/Song.h"

#include "Support/EventLoop.h"
#include "Support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace {

using namespace Tolva;

TEST(ImageManagerArtworkProviderTest, WithoutAPipelineOrForAPlaylistTheAnswerIsNoImageAtOnce)
{
    ImageManagerArtworkProvider provider(nullptr);
    EXPECT_EQ(provider.events(), nullptr);
    const struct {
        MediaEntityPtr entity;
    } cases[] = {{std::make_shared<Song>(Song::Parameters{})}, {std::make_shared<Playlist>(QStringLiteral("Mix"), SongList{})}};
    for (const auto& testCase : cases) {
        int answers = 0;
        bool empty = false;
        auto pending = provider.requestArtwork(testCase.entity, QSizeF(100, 100), [&](const QImage& image) {
            ++answers;
            empty = image.isNull();
        });
        ASSERT_TRUE(pending);
        pending->cancel();
        EXPECT_EQ(answers, 1);
        EXPECT_TRUE(empty);
    }
}

class NoSongs final : public ArtworkSongLookup {
public:
    SongPtr song(const QUrl&) override { return nullptr; }
    SongList albumSongs(const QString&, const std::optional<QString>&) override { return {}; }
    SongList artistSongs(const QString&) override { return {}; }
};

class LibraryEntityArtworkTest : public ::testing::Test {
protected:
    // A library album and a library artist: neither holds its songs until it has read them.
    static std::vector<MediaEntityPtr> entities()
    {
        return {std::make_shared<DatabaseArtist>(QStringLiteral("Band"), std::weak_ptr<Library>()),
                std::make_shared<DatabaseAlbum>(AlbumRow{.title = QStringLiteral("Record"), .albumArtistName = QStringLiteral("Band")},
                                                QStringLiteral("record|||band"), std::weak_ptr<Library>())};
    }

    // Asks for the artwork of an artist asked after everything before it: once it is answered, so is
    // (or never will be) whatever was asked earlier.
    void awaitEarlierRequests()
    {
        bool answered = false;
        auto witness = provider.requestArtwork(std::make_shared<DatabaseArtist>(QStringLiteral("Witness"), std::weak_ptr<Library>()),
                                               QSizeF(100, 100), [&](const QImage&) { answered = true; });
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return answered; }));
    }

    TestSupport::TemporaryHome home;
    std::shared_ptr<ImageManager> images = std::make_shared<ImageManager>(
        ImageManager::Parts{std::make_shared<ArtworkDatabase>(home.dataFolder() + QStringLiteral("/ArtworkCache.sqlite")),
                            std::make_shared<ArtworkImageCache>(home.cacheFolder() + QStringLiteral("/Artwork")),
                            std::make_shared<NoSongs>(), 1.0});
    ImageManagerArtworkProvider provider{images};
};

TEST_F(LibraryEntityArtworkTest, SongsNotHeldAreReadBeforeTheAnswerWhichComesLater)
{
    for (const MediaEntityPtr& entity : entities()) {
        int answers = 0;
        bool empty = false;
        auto pending = provider.requestArtwork(entity, QSizeF(100, 100), [&](const QImage& image) {
            ++answers;
            empty = image.isNull();
        });
        ASSERT_TRUE(pending);
        EXPECT_EQ(answers, 0);
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return answers > 0; }));
        awaitEarlierRequests();
        EXPECT_EQ(answers, 1);
        EXPECT_TRUE(empty);
        // The songs read are held now: the next ask is answered in the call.
        int again = 0;
        provider.requestArtwork(entity, QSizeF(100, 100), [&](const QImage&) { ++again; });
        EXPECT_EQ(again, 1);
    }
}

TEST_F(LibraryEntityArtworkTest, ARequestCancelledOrGoneBeforeItsSongsAreReadIsNeverAnswered)
{
    for (const bool dropped : {false, true}) {
        for (const MediaEntityPtr& entity : entities()) {
            int answers = 0;
            auto pending = provider.requestArtwork(entity, QSizeF(100, 100), [&](const QImage&) { ++answers; });
            if (dropped)
                pending.reset();
            else
                pending->cancel();
            awaitEarlierRequests();
            EXPECT_EQ(answers, 0) << (dropped ? "dropped" : "cancelled");
        }
    }
}

} // namespace
