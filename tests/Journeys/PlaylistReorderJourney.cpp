// Focus: a song of a user playlist dragged onto another row of its page moves there; the page and the
// stored playlist show the new order.
#include "Support/Journey.h"

namespace Journeys {
namespace {

class PlaylistReorder : public Journey {};

TEST_F(PlaylistReorder, ARowDraggedOntoTheLastRowMovesToTheEnd)
{
    const QString name = QStringLiteral("Reordered");
    JourneyProgram& tolva = startImported();
    const QStringList songs{QStringLiteral("Dusk"), QStringLiteral("Πρώτο"), QStringLiteral("朝")};
    ASSERT_TRUE(makePlaylist(name, songs));
    ASSERT_EQ(waitForStoredPlaylist(name, songs), songs);

    ASSERT_TRUE(tolva.click(Target(name).of(QStringLiteral("row"))));
    ASSERT_TRUE(tolva.waitFor(Target("朝").of(QStringLiteral("row")))) << texts();
    const Answer dragged = tolva.drag(Target("Dusk").of(QStringLiteral("row")), Target("朝").of(QStringLiteral("row")));
    ASSERT_TRUE(dragged) << dragged;

    const QStringList moved{QStringLiteral("Πρώτο"), QStringLiteral("朝"), QStringLiteral("Dusk")};
    EXPECT_EQ(waitForStoredPlaylist(name, moved), moved);
    EXPECT_EQ(waitForShownOrder(songs, moved), moved) << texts();
    EXPECT_EQ(tolva.quit(), std::optional<int>(0));
}

} // namespace
} // namespace Journeys
