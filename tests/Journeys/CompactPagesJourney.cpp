// Focus: a window narrowed below 480 takes the compact layout; the Go menu and the tab titles bring its
// tabs forward; an album tile, an artist row, a genre and Home show their content (the pages the wide
// layout opens), as does a ready-made list under More, not a placeholder holding only a title; Back
// leaves a page for the tabs.
#include "Support/Journey.h"

#include <QJsonArray>

namespace Journeys {
namespace {

class CompactPages : public Journey {};

TEST_F(CompactPages, TheAlbumAndArtistPagesShowTheirContent)
{
    JourneyProgram& tolva = startImported();
    const Answer narrowed = tolva.resize(420, 860);
    ASSERT_TRUE(narrowed) << narrowed;
    ASSERT_EQ(narrowed.value.value(QStringLiteral("geometry")).toArray().at(2).toInt(), 420) << "the window narrows below 480";
    // The compact layout lists the artists with their counts, where the wide one showed Songs.
    const Answer artists = tolva.waitFor(Target("Μελίνα, 1 album · 3 songs").of(QStringLiteral("row")));
    ASSERT_TRUE(artists) << artists << texts();
    picture(QStringLiteral("compact"));

    // An album tile opens the album's page: its songs.
    const Answer albums = tolva.menu({QStringLiteral("Go"), QStringLiteral("Albums")});
    ASSERT_TRUE(albums) << albums << texts(QStringLiteral("popup"));
    const Answer tile = tolva.waitFor(Target("Ηλιοβασίλεμα").of(QStringLiteral("row")));
    ASSERT_TRUE(tile) << tile << texts();
    ASSERT_TRUE(tolva.click(Target("Ηλιοβασίλεμα").of(QStringLiteral("row"))));
    const Answer songs = tolva.waitFor(Target("Τρίτο").containing().of(QStringLiteral("row")));
    EXPECT_TRUE(songs) << songs << texts();
    picture(QStringLiteral("compact-album"));

    // Go ▸ Artists leaves the album's page for the tab; an artist's page: its play controls and its album.
    ASSERT_TRUE(tolva.menu({QStringLiteral("Go"), QStringLiteral("Artists")})) << texts(QStringLiteral("popup"));
    ASSERT_TRUE(tolva.waitGone(Target("Τρίτο").containing().of(QStringLiteral("row")))) << texts();
    ASSERT_TRUE(tolva.waitFor(Target("Μελίνα").containing().of(QStringLiteral("row")))) << texts();
    ASSERT_TRUE(tolva.click(Target("Μελίνα").containing().of(QStringLiteral("row"))));
    const Answer artist = tolva.waitFor(Target("Play Later").of(QStringLiteral("widget")));
    EXPECT_TRUE(artist) << artist << texts();
    EXPECT_TRUE(tolva.find(Target("Ηλιοβασίλεμα").containing())) << texts();
    picture(QStringLiteral("compact-artist"));
    EXPECT_EQ(tolva.quit(), std::optional<int>(0));
}

TEST_F(CompactPages, TabsSwitchByTheirTitlesAndBackLeavesAnOpenedAlbum)
{
    JourneyProgram& tolva = startImported();
    ASSERT_TRUE(tolva.resize(400, 860));
    ASSERT_TRUE(tolva.waitFor(Target("Μελίνα, 1 album · 3 songs").of(QStringLiteral("row")))) << texts();

    // The Albums title brings its tab: the album tiles.
    ASSERT_TRUE(tolva.click(Target("Albums").of(QStringLiteral("widget")))) << texts();
    const Answer tile = tolva.waitFor(Target("Ηλιοβασίλεμα").of(QStringLiteral("row")));
    ASSERT_TRUE(tile) << tile << texts();
    ASSERT_TRUE(tolva.click(Target("Ηλιοβασίλεμα").of(QStringLiteral("row"))));
    ASSERT_TRUE(tolva.waitFor(Target("Τρίτο").containing().of(QStringLiteral("row")))) << texts();

    // Back leaves the album's page; the tiles are there again.
    const Answer back = tolva.click(Target("Back").of(QStringLiteral("widget")));
    ASSERT_TRUE(back) << back << texts();
    EXPECT_TRUE(tolva.waitGone(Target("Τρίτο").containing().of(QStringLiteral("row")))) << texts();
    EXPECT_TRUE(tolva.waitFor(Target("夜明け").of(QStringLiteral("row")))) << texts();

    // Home shows what came in: the albums just imported.
    ASSERT_TRUE(tolva.click(Target("Home").of(QStringLiteral("widget")))) << texts();
    const Answer home = tolva.waitFor(Target("Ηλιοβασίλεμα").containing());
    EXPECT_TRUE(home) << home << texts();
    picture(QStringLiteral("compact-home"));

    // The More title, in a window too narrow for every title, lists those left out and itself; its page
    // lists the further sections, and a genre there opens with its songs.
    ASSERT_TRUE(tolva.click(Target("More").of(QStringLiteral("widget")))) << texts();
    const Answer more = tolva.click(Target("More").of(QStringLiteral("action")).in(QStringLiteral("popup")));
    ASSERT_TRUE(more) << more << texts(QStringLiteral("popup"));
    ASSERT_TRUE(tolva.waitFor(Target("Genres").of(QStringLiteral("row")))) << texts();
    ASSERT_TRUE(tolva.click(Target("Genres").of(QStringLiteral("row"))));
    ASSERT_TRUE(tolva.waitFor(Target("Έντεχνο").containing().of(QStringLiteral("row")))) << texts();
    ASSERT_TRUE(tolva.click(Target("Έντεχνο").containing().of(QStringLiteral("row"))));
    const Answer genre = tolva.waitFor(Target("Δεύτερο").containing().of(QStringLiteral("row")));
    EXPECT_TRUE(genre) << genre << texts();
    picture(QStringLiteral("compact-genre"));

    // Go ▸ Artists, from under two pages: the artists again.
    ASSERT_TRUE(tolva.menu({QStringLiteral("Go"), QStringLiteral("Artists")})) << texts(QStringLiteral("popup"));
    EXPECT_TRUE(tolva.waitFor(Target("山田, 1 album · 2 songs").of(QStringLiteral("row")))) << texts();
    EXPECT_EQ(tolva.quit(), std::optional<int>(0));
}

TEST_F(CompactPages, AReadyMadeListUnderMoreShowsItsSongs)
{
    JourneyProgram& tolva = startImported();
    ASSERT_TRUE(tolva.resize(400, 860));
    ASSERT_TRUE(tolva.waitFor(Target("More").of(QStringLiteral("widget")))) << texts();
    ASSERT_TRUE(tolva.click(Target("More").of(QStringLiteral("widget")))) << texts();
    ASSERT_TRUE(tolva.click(Target("More").of(QStringLiteral("action")).in(QStringLiteral("popup")))) << texts(QStringLiteral("popup"));
    ASSERT_TRUE(tolva.waitFor(Target("Recently Added").of(QStringLiteral("row")))) << texts();
    ASSERT_TRUE(tolva.click(Target("Recently Added").of(QStringLiteral("row"))));
    // The list's page holds what was imported, not a placeholder with its title.
    const Answer song = tolva.waitFor(Target("朝").containing().of(QStringLiteral("row")));
    EXPECT_TRUE(song) << song << texts();
    picture(QStringLiteral("compact-list"));
    EXPECT_EQ(tolva.quit(), std::optional<int>(0));
}

} // namespace
} // namespace Journeys
