// Focus: after an import and a few plays, the sidebar's ready-made lists show under their own titles (no
// raw text keys), History holds the songs played and Recently Added the imported songs.
#include "Support/Journey.h"

namespace Journeys {
namespace {

class ReadyMadeLists : public Journey {};

TEST_F(ReadyMadeLists, TheListsShowTheirTitlesAndFillAfterAnImportAndPlays)
{
    JourneyProgram& tolva = start({music()});
    ASSERT_TRUE(tolva.click(Target("Songs").of(QStringLiteral("row"))));
    ASSERT_TRUE(tolva.waitFor(Target("Πρώτο").of(QStringLiteral("row")), 60'000)) << tolva.texts().join(QStringLiteral(" | ")).toStdString();
    // Two songs played, one after the other.
    ASSERT_TRUE(tolva.doubleClick(Target("Πρώτο").of(QStringLiteral("row"))));
    tolva.pause(1'500);
    const Answer second = tolva.doubleClick(Target("Sun").of(QStringLiteral("row")));
    ASSERT_TRUE(second) << second << tolva.texts().join(QStringLiteral(" | ")).toStdString();
    tolva.pause(1'500);

    const QStringList sidebar = tolva.texts();
    EXPECT_FALSE(sidebar.join(QLatin1Char('|')).contains(QStringLiteral("**"))) << "a text key shown raw: "
                                                                               << sidebar.join(QStringLiteral(" | ")).toStdString();

    ASSERT_TRUE(tolva.click(Target("History").of(QStringLiteral("row"))));
    const Answer played = tolva.waitFor(Target("Πρώτο").of(QStringLiteral("row")));
    picture(QStringLiteral("history"));
    EXPECT_TRUE(played) << played << tolva.texts().join(QStringLiteral(" | ")).toStdString();

    ASSERT_TRUE(tolva.click(Target("Recently Added").of(QStringLiteral("row"))));
    const Answer song = tolva.waitFor(Target("Night").of(QStringLiteral("row")));
    EXPECT_TRUE(song) << song << tolva.texts().join(QStringLiteral(" | ")).toStdString();
}

} // namespace
} // namespace Journeys
