// Focus: every control in a page's header takes a click at what shows and does what it says: the Songs
// search field filters, the album grid's "…" opens its view menu, an album's ▶ plays and its "…" opens
// its menu, a playlist's Play, Shuffle, "…" and Edit act.
#include "Support/Journey.h"

namespace Journeys {
namespace {

class HeaderControls : public Journey {
protected:
    // A menu shows, then goes with Escape.
    void opensMenu(const Target& button)
    {
        const Answer click = program().click(button);
        ASSERT_TRUE(click) << click << texts();
        const QStringList items = program().texts(QStringLiteral("popup"));
        EXPECT_FALSE(items.isEmpty()) << "no menu after " << button.text.toStdString();
        EXPECT_TRUE(program().keys(QStringLiteral("Escape")));
    }
    // A click once the control takes it (a control enabled as the player catches up).
    Answer clickWhenEnabled(const Target& target)
    {
        Answer answer = program().click(target);
        for (int tries = 0; !answer && answer.error.contains(QStringLiteral("disabled")) && tries < 50; ++tries) {
            program().pause(200);
            answer = program().click(target);
        }
        return answer;
    }
};

TEST_F(HeaderControls, TheSongsSearchFieldTakesTypingAndFilters)
{
    JourneyProgram& tolva = startImported();
    picture(QStringLiteral("songs"));
    // The window has a search of its own: the list's field is the "Search" in the list's pane.
    int nth = 0;
    for (; nth < 6; ++nth) {
        const Answer found = tolva.find(Target("Search").of(QStringLiteral("widget")).number(nth));
        ASSERT_TRUE(found) << found << texts();
        if (found.value.value(QStringLiteral("class")).toString() == QLatin1String("QLineEdit"))
            break;
    }
    const Answer field = tolva.click(Target("Search").of(QStringLiteral("widget")).number(nth));
    ASSERT_TRUE(field) << field << texts();
    const Answer focus = tolva.focus();
    ASSERT_TRUE(focus.value.value(QStringLiteral("widget")).toString().contains(QStringLiteral("songsSearchField"))) << focus;
    ASSERT_TRUE(tolva.type(QStringLiteral("Πρώτο")));
    EXPECT_TRUE(tolva.waitGone(Target("朝").of(QStringLiteral("row")))) << texts();
    EXPECT_TRUE(tolva.find(Target("Πρώτο").of(QStringLiteral("row")))) << texts();
}

TEST_F(HeaderControls, TheAlbumGridMenuAndTheAlbumPageHeaderAct)
{
    JourneyProgram& tolva = startImported();
    ASSERT_TRUE(tolva.click(Target("Albums").of(QStringLiteral("row"))));
    ASSERT_TRUE(tolva.waitFor(Target("Ηλιοβασίλεμα").of(QStringLiteral("row")))) << texts();
    picture(QStringLiteral("albums"));
    opensMenu(Target("\u2026").of(QStringLiteral("widget")));

    ASSERT_TRUE(tolva.doubleClick(Target("Ηλιοβασίλεμα").of(QStringLiteral("row"))));
    ASSERT_TRUE(tolva.waitFor(Target("Δεύτερο").of(QStringLiteral("row")))) << texts();
    picture(QStringLiteral("album"));
    opensMenu(Target("More").of(QStringLiteral("widget")));
    const Answer play = tolva.click(Target("Play").of(QStringLiteral("widget")));
    ASSERT_TRUE(play) << play << texts();
    EXPECT_TRUE(tolva.waitFor(Target("Pause").of(QStringLiteral("widget")))) << texts();
}

TEST_F(HeaderControls, APlaylistPagesPlayShuffleMenuAndSelectAct)
{
    JourneyProgram& tolva = startImported();
    // A song liked from the player bar fills Liked Songs.
    ASSERT_TRUE(tolva.doubleClick(Target("Πρώτο").of(QStringLiteral("row"))));
    ASSERT_TRUE(tolva.waitFor(Target("Pause").of(QStringLiteral("widget")))) << texts();
    const Answer like = clickWhenEnabled(Target("Like").of(QStringLiteral("widget")));
    ASSERT_TRUE(like) << like;
    // The first like explains itself once.
    ASSERT_TRUE(tolva.waitFor(Target("Great")));
    ASSERT_TRUE(tolva.click(Target("Great")));
    ASSERT_TRUE(tolva.click(Target("Pause").of(QStringLiteral("widget"))));
    ASSERT_TRUE(tolva.click(Target("Liked Songs").of(QStringLiteral("row"))));
    ASSERT_TRUE(tolva.waitFor(Target("Πρώτο").of(QStringLiteral("row")))) << texts();
    picture(QStringLiteral("playlist"));
    // The page's header comes before the player bar, which has a Play, a Shuffle and a More of its own.
    const Answer play = tolva.click(Target("Play").of(QStringLiteral("widget")));
    ASSERT_TRUE(play) << play << texts();
    EXPECT_TRUE(tolva.waitFor(Target("Pause").of(QStringLiteral("widget")))) << texts();
    ASSERT_TRUE(tolva.click(Target("Pause").of(QStringLiteral("widget"))));
    const Answer shuffle = tolva.click(Target("Shuffle").of(QStringLiteral("widget")));
    ASSERT_TRUE(shuffle) << shuffle << texts();
    EXPECT_TRUE(tolva.waitFor(Target("Pause").of(QStringLiteral("widget")))) << texts();
    opensMenu(Target("More").of(QStringLiteral("widget")));
    const Answer select = tolva.click(Target("Select").of(QStringLiteral("widget")));
    ASSERT_TRUE(select) << select << texts();
    EXPECT_TRUE(tolva.waitFor(Target("Done").of(QStringLiteral("widget")))) << texts();
}

TEST_F(HeaderControls, TheArtistPagesPlayActs)
{
    JourneyProgram& tolva = startImported();
    ASSERT_TRUE(tolva.click(Target("Artists").of(QStringLiteral("row"))));
    ASSERT_TRUE(tolva.waitFor(Target("Μελίνα").of(QStringLiteral("row")))) << texts();
    ASSERT_TRUE(tolva.doubleClick(Target("Μελίνα").of(QStringLiteral("row"))));
    ASSERT_TRUE(tolva.waitFor(Target("Play Later").of(QStringLiteral("widget")))) << texts();
    picture(QStringLiteral("artist"));
    const Answer play = tolva.click(Target("Play").of(QStringLiteral("widget")));
    ASSERT_TRUE(play) << play << texts();
    EXPECT_TRUE(tolva.waitFor(Target("Pause").of(QStringLiteral("widget")))) << texts();
}

} // namespace
} // namespace Journeys
