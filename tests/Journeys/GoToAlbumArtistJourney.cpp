// Focus: Song > Open Album and Go to Artist take the selected song, or the playing one when nothing is
// selected, to its album's and its album artist's page.
#include "Support/Journey.h"

namespace Journeys {
namespace {

class GoToAlbumArtist : public Journey {
protected:
    std::string menuTexts() { return texts(QStringLiteral("popup")); }
};

TEST_F(GoToAlbumArtist, TheSelectedSongsAlbumAndArtistOpen)
{
    JourneyProgram& tolva = startImported();
    ASSERT_TRUE(tolva.click(Target("Δεύτερο").of(QStringLiteral("row"))));
    const Answer album = tolva.menu({QStringLiteral("Song"), QStringLiteral("Open Album")});
    ASSERT_TRUE(album) << album << menuTexts();
    // The album's page opens beside the Songs list: its songs are listed a second time, another album's not.
    EXPECT_TRUE(tolva.waitFor(Target("Τρίτο").of(QStringLiteral("row")).number(1))) << texts();
    EXPECT_TRUE(tolva.find(Target("Πρώτο").of(QStringLiteral("row")).number(1))) << texts();
    EXPECT_FALSE(tolva.find(Target("朝").of(QStringLiteral("row")).number(1))) << texts();
    picture(QStringLiteral("album"));

    ASSERT_TRUE(tolva.click(Target("Τρίτο").of(QStringLiteral("row")).number(1)));
    const Answer artist = tolva.menu({QStringLiteral("Song"), QStringLiteral("Go to Artist")});
    ASSERT_TRUE(artist) << artist << menuTexts();
    const Answer page = tolva.waitFor(Target("Play Later").of(QStringLiteral("widget")));
    EXPECT_TRUE(page) << page << texts();
    EXPECT_TRUE(tolva.find(Target("Μελίνα").of(QStringLiteral("widget")))) << texts();
    picture(QStringLiteral("artist"));
    EXPECT_EQ(tolva.quit(), std::optional<int>(0));
}

TEST_F(GoToAlbumArtist, ThePlayingSongsAlbumAndArtistOpenWhenNothingIsSelected)
{
    JourneyProgram& tolva = startImported();
    ASSERT_TRUE(tolva.doubleClick(Target("朝").of(QStringLiteral("row"))));
    ASSERT_TRUE(tolva.waitFor(Target("Pause").of(QStringLiteral("widget")))) << texts();
    // A page with no songs, so no selection: the menu acts on what plays.
    ASSERT_TRUE(tolva.click(Target("Liked Songs").of(QStringLiteral("row"))));
    tolva.pause(500);
    const Answer album = tolva.menu({QStringLiteral("Song"), QStringLiteral("Open Album")});
    ASSERT_TRUE(album) << album << menuTexts();
    EXPECT_TRUE(tolva.waitFor(Target("昼").of(QStringLiteral("row")))) << texts();
    EXPECT_FALSE(tolva.find(Target("Πρώτο").of(QStringLiteral("row")))) << texts();

    ASSERT_TRUE(tolva.click(Target("Liked Songs").of(QStringLiteral("row"))));
    tolva.pause(500);
    const Answer artist = tolva.menu({QStringLiteral("Song"), QStringLiteral("Go to Artist")});
    ASSERT_TRUE(artist) << artist << menuTexts();
    EXPECT_TRUE(tolva.waitFor(Target("Play Later").of(QStringLiteral("widget")))) << texts();
    EXPECT_TRUE(tolva.find(Target("山田").of(QStringLiteral("widget")))) << texts();
    EXPECT_EQ(tolva.quit(), std::optional<int>(0));
}

} // namespace
} // namespace Journeys
