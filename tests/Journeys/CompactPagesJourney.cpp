// Focus: a window narrowed below 480 takes the compact layout; the Go menu brings its tabs forward, and
// an album tile and an artist row open pages that show their content (the pages the wide layout opens),
// not a placeholder holding only a title.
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

} // namespace
} // namespace Journeys
