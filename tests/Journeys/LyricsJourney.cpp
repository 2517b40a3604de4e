// Focus: a song whose file carries lyrics is played and the full-screen player's lyrics pane shows them;
// Get Info's lyrics row holds them too.
#include "Support/Journey.h"

namespace Journeys {
namespace {

class Lyrics : public Journey {};

const QString noLyrics = QStringLiteral("This song has no lyrics.");

TEST_F(Lyrics, APlayedSongsLyricsShowInTheFullScreenPlayerAndInGetInfo)
{
    JourneyProgram& tolva = start({music()});
    ASSERT_TRUE(tolva.click(Target("Songs").of(QStringLiteral("row"))));
    ASSERT_TRUE(tolva.waitFor(Target("Δεύτερο").of(QStringLiteral("row")), 60'000)) << tolva.texts().join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(tolva.doubleClick(Target("Δεύτερο").of(QStringLiteral("row"))));
    tolva.pause(1'000);

    const Answer nowPlaying = tolva.click(Target("Now Playing").of(QStringLiteral("widget")));
    ASSERT_TRUE(nowPlaying) << nowPlaying;
    const QString page = QStringLiteral("Now Playing");
    ASSERT_TRUE(tolva.waitFor(Target("Lyrics").of(QStringLiteral("widget")).in(page))) << tolva.windows();
    ASSERT_TRUE(tolva.click(Target("Lyrics").of(QStringLiteral("widget")).in(page)));
    const Answer words = tolva.waitFor(Target("Plain words of the second song").containing().in(page));
    picture(QStringLiteral("plain-lyrics"), page);
    ASSERT_TRUE(words) << words << tolva.texts(page).join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(tolva.find(Target(noLyrics).in(page)));

    // The next song's timed lyrics replace them: the pane does not fall back to its empty state.
    ASSERT_TRUE(tolva.click(Target("Close").of(QStringLiteral("widget")).in(page)));
    ASSERT_TRUE(tolva.waitGone(Target("Lyrics").of(QStringLiteral("widget")).in(page)));
    ASSERT_TRUE(tolva.doubleClick(Target("Τρίτο").of(QStringLiteral("row"))));
    tolva.pause(1'000);
    ASSERT_TRUE(tolva.click(Target("Now Playing").of(QStringLiteral("widget"))));
    ASSERT_TRUE(tolva.waitFor(Target("Lyrics").of(QStringLiteral("widget")).in(page)));
    ASSERT_TRUE(tolva.click(Target("Lyrics").of(QStringLiteral("widget")).in(page)));
    tolva.pause(1'000);
    picture(QStringLiteral("timed-lyrics"), page);
    EXPECT_FALSE(tolva.find(Target(noLyrics).in(page))) << tolva.texts(page).join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(tolva.find(Target("Plain words of the second song").containing().in(page)));
    ASSERT_TRUE(tolva.click(Target("Close").of(QStringLiteral("widget")).in(page)));
    ASSERT_TRUE(tolva.waitGone(Target("Lyrics").of(QStringLiteral("widget")).in(page)));

    // Get Info of the song with plain lyrics shows them in its lyrics row.
    ASSERT_TRUE(tolva.click(Target("Δεύτερο").of(QStringLiteral("row"))));
    const Answer edit = tolva.menu({QStringLiteral("Song"), QStringLiteral("Edit")});
    ASSERT_TRUE(edit) << edit << tolva.texts(QStringLiteral("popup")).join(QStringLiteral(" | ")).toStdString();
    const QString info = QStringLiteral("Δεύτερο Info[*]");
    const Answer row = tolva.waitFor(Target("Plain words of the second song").containing().in(info));
    ASSERT_TRUE(row) << row << tolva.windows();
}

} // namespace
} // namespace Journeys
