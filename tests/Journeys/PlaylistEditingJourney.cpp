// Focus: a playlist made from the File menu, filled from the Song menu and a song removed with Delete:
// the page shows each change and the library holds it.
#include "Support/Journey.h"

namespace Journeys {
namespace {

class PlaylistEditing : public Journey {};

TEST_F(PlaylistEditing, MadeFilledAndASongRemovedWithDelete)
{
    const QString name = QStringLiteral("Road Trip");
    JourneyProgram& tolva = start({music()});
    ASSERT_TRUE(tolva.click(Target("Songs").of(QStringLiteral("row"))));
    ASSERT_TRUE(tolva.waitFor(Target("Πρώτο").of(QStringLiteral("row")), 60'000)) << texts();

    // Made: File ▸ New Playlist asks for its name.
    const Answer made = tolva.menu({QStringLiteral("File"), QStringLiteral("New Playlist")});
    ASSERT_TRUE(made) << made << texts(QStringLiteral("popup"));
    ASSERT_TRUE(tolva.waitFor(Target("Create").of(QStringLiteral("widget")).in(QStringLiteral("modal")))) << tolva.windows();
    ASSERT_TRUE(tolva.type(name));
    ASSERT_TRUE(tolva.keys(QStringLiteral("Return")));
    ASSERT_TRUE(tolva.waitFor(Target(name).of(QStringLiteral("row")))) << texts();
    EXPECT_EQ(waitForStoredPlaylist(name, {}), QStringList{});

    // Filled: three songs picked in Songs go to it through Song ▸ Add to Playlist….
    ASSERT_TRUE(tolva.click(Target("Songs").of(QStringLiteral("row"))));
    ASSERT_TRUE(tolva.waitFor(Target("Πρώτο").of(QStringLiteral("row")))) << texts();
    ASSERT_TRUE(tolva.click(Target("Πρώτο").of(QStringLiteral("row"))));
    ASSERT_TRUE(tolva.clickWith(Target("朝").of(QStringLiteral("row")), QStringLiteral("ctrl")));
    ASSERT_TRUE(tolva.clickWith(Target("Dusk").of(QStringLiteral("row")), QStringLiteral("ctrl")));
    const Answer add = tolva.menu({QStringLiteral("Song"), QStringLiteral("Add to Playlist…")});
    ASSERT_TRUE(add) << add << texts(QStringLiteral("popup"));
    // The sheet lists the playlist (its name over its count); it is ticked, then Done adds.
    const Answer choice = tolva.waitFor(Target(name).containing().of(QStringLiteral("row")).in(QStringLiteral("modal")));
    ASSERT_TRUE(choice) << choice << texts(QStringLiteral("modal"));
    ASSERT_TRUE(tolva.click(Target(name).containing().of(QStringLiteral("row")).in(QStringLiteral("modal"))));
    picture(QStringLiteral("add-to-playlist"), QStringLiteral("modal"));
    ASSERT_TRUE(tolva.click(Target("Done").of(QStringLiteral("widget")).in(QStringLiteral("modal"))));
    // In the order the list showed them.
    const QStringList filled = waitForStoredPlaylist(name, {QStringLiteral("Dusk"), QStringLiteral("Πρώτο"), QStringLiteral("朝")});
    ASSERT_EQ(filled, (QStringList{QStringLiteral("Dusk"), QStringLiteral("Πρώτο"), QStringLiteral("朝")}));

    // The playlist's page lists them.
    ASSERT_TRUE(tolva.click(Target(name).of(QStringLiteral("row"))));
    ASSERT_TRUE(tolva.waitFor(Target("Dusk").of(QStringLiteral("row")))) << texts();
    ASSERT_FALSE(tolva.find(Target("Τρίτο").of(QStringLiteral("row")))) << "the page shows the playlist's songs only";
    picture(QStringLiteral("playlist"));

    // A song removed with Delete leaves the page and the playlist, not the library.
    const QString removed = filled.at(1);
    ASSERT_TRUE(tolva.click(Target(removed).of(QStringLiteral("row"))));
    ASSERT_TRUE(tolva.keys(QStringLiteral("Delete")));
    EXPECT_TRUE(tolva.waitGone(Target(removed).of(QStringLiteral("row")))) << texts();
    QStringList kept = filled;
    kept.removeAt(1);
    EXPECT_EQ(waitForStoredPlaylist(name, kept), kept);
    EXPECT_EQ(libraryValue(QStringLiteral("SELECT COUNT(*) FROM songs WHERE title = '%1'").arg(removed)).toInt(), 1);
    EXPECT_EQ(tolva.quit(), std::optional<int>(0));
}

} // namespace
} // namespace Journeys
