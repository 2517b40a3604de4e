// Without an image pipeline, or for a playlist, the artwork answer is no image, at once.
#include "TolvaUI/Cells/ImageManagerArtworkProvider.h"

#include "TolvaCore/Artwork/ImageManager.h"
#include "TolvaModel/Entities/Playlist.h"
#include "TolvaModel/Entities/Song.h"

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

} // namespace
