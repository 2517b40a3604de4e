// Focus: with an album playing, a song found by the search and played with Return plays at once and the
// queue is kept: the album's other songs still follow it in Up Next. An album found opens its page.
#include "Support/Journey.h"

namespace Journeys {
namespace {

class SearchPlay : public Journey {};

TEST_F(SearchPlay, ReturnOnAResultPlaysItNextAndKeepsTheQueue)
{
    JourneyProgram& tolva = start({music()});
    ASSERT_TRUE(tolva.click(Target("Songs").of(QStringLiteral("row"))));
    ASSERT_TRUE(tolva.waitFor(Target("Πρώτο").of(QStringLiteral("row")), 60'000)) << texts();

    // The album plays from its first song: the queue holds its three songs.
    ASSERT_TRUE(tolva.click(Target("Albums").of(QStringLiteral("row"))));
    ASSERT_TRUE(tolva.click(Target("Ηλιοβασίλεμα").of(QStringLiteral("row")))) << texts();
    ASSERT_TRUE(tolva.waitFor(Target("Τρίτο").of(QStringLiteral("row")))) << texts();
    const Answer play = tolva.click(Target("Play").of(QStringLiteral("widget")));
    ASSERT_TRUE(play) << play << texts();
    ASSERT_TRUE(tolva.waitFor(Target("Pause").of(QStringLiteral("widget")))) << texts();

    // The search, opened from the keyboard, finds a song of another album; Return plays it.
    ASSERT_TRUE(tolva.keys(QStringLiteral("Ctrl+F")));
    ASSERT_TRUE(tolva.type(QStringLiteral("Dusk")));
    const Answer result = tolva.waitFor(Target("Dusk").of(QStringLiteral("row")));
    ASSERT_TRUE(result) << result << texts();
    picture(QStringLiteral("search-results"));
    ASSERT_TRUE(tolva.keys(QStringLiteral("Return")));
    tolva.pause(1'000);
    ASSERT_TRUE(tolva.keys(QStringLiteral("Escape")));
    ASSERT_TRUE(tolva.waitGone(Target("Dusk").of(QStringLiteral("row")))) << texts();

    // A page without songs of its own, so that the songs listed are the queue's.
    ASSERT_TRUE(tolva.click(Target("Liked Songs").of(QStringLiteral("row"))));
    const Answer playing = tolva.waitFor(Target("Dusk").of(QStringLiteral("widget")));
    EXPECT_TRUE(playing) << playing << texts();
    EXPECT_TRUE(tolva.find(Target("Pause").of(QStringLiteral("widget")))) << "the found song plays";

    const Answer upNext = tolva.click(Target("Up Next").of(QStringLiteral("widget")));
    ASSERT_TRUE(upNext) << upNext << texts();
    picture(QStringLiteral("up-next"));
    const Answer second = tolva.waitFor(Target("Δεύτερο").of(QStringLiteral("row")));
    EXPECT_TRUE(second) << second << texts();
    EXPECT_TRUE(tolva.find(Target("Τρίτο").of(QStringLiteral("row")))) << texts();
    EXPECT_FALSE(tolva.find(Target("Dusk").of(QStringLiteral("row")))) << "the found song is the current one, not queued";

    // Next goes on with the album where it was left.
    ASSERT_TRUE(tolva.click(Target("Next").of(QStringLiteral("widget"))));
    const Answer afterwards = tolva.waitFor(Target("Δεύτερο").of(QStringLiteral("widget")));
    EXPECT_TRUE(afterwards) << afterwards << texts();
    EXPECT_EQ(tolva.quit(), std::optional<int>(0));
}

// The album leads the results for the start of its title, its row naming its artist; Return opens its
// page, which lists its songs.
TEST_F(SearchPlay, ReturnOnAFoundAlbumOpensItsPage)
{
    JourneyProgram& tolva = start({music()});
    ASSERT_TRUE(tolva.click(Target("Artists").of(QStringLiteral("row"))));
    ASSERT_TRUE(tolva.waitFor(Target("Μελίνα").of(QStringLiteral("row")), 60'000)) << texts();

    ASSERT_TRUE(tolva.keys(QStringLiteral("Ctrl+F")));
    ASSERT_TRUE(tolva.type(QStringLiteral("Ηλιο")));
    const Answer album = tolva.waitFor(Target("Ηλιοβασίλεμα").of(QStringLiteral("row")));
    ASSERT_TRUE(album) << album << texts();
    picture(QStringLiteral("search-album"));
    ASSERT_TRUE(tolva.keys(QStringLiteral("Return")));
    ASSERT_TRUE(tolva.waitGone(Target("Ηλιοβασίλεμα").of(QStringLiteral("row")))) << texts();
    const Answer song = tolva.waitFor(Target("Τρίτο").of(QStringLiteral("row")));
    EXPECT_TRUE(song) << song << texts();
    EXPECT_EQ(tolva.quit(), std::optional<int>(0));
}

} // namespace
} // namespace Journeys
