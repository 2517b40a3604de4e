// Focus: Imported Songs is off at first; the user turns it on from the sidebar's More heading, and its
// row opens on the songs the import brought in.
#include "Support/Journey.h"

namespace Journeys {
namespace {

class ImportedSongs : public Journey {};

TEST_F(ImportedSongs, TurnedOnFromTheMoreHeadingItListsTheImportedSongs)
{
    JourneyProgram& tolva = startImported();
    const QString imported = QStringLiteral("Imported Songs");
    ASSERT_FALSE(tolva.find(Target(imported).of(QStringLiteral("row")))) << "the list starts off";

    const Answer menu = tolva.rightClick(Target("More").of(QStringLiteral("row")));
    ASSERT_TRUE(menu) << menu << texts();
    const Answer turnedOn = tolva.click(Target(imported).of(QStringLiteral("action")).in(QStringLiteral("popup")));
    ASSERT_TRUE(turnedOn) << turnedOn << texts(QStringLiteral("popup"));

    const Answer row = tolva.waitFor(Target(imported).of(QStringLiteral("row")));
    ASSERT_TRUE(row) << row << texts();
    ASSERT_TRUE(tolva.click(Target(imported).of(QStringLiteral("row"))));
    // Every song that came in (nine of the ten files; one cannot be read), none left out.
    const Answer count = tolva.waitFor(Target("9 songs").containing());
    EXPECT_TRUE(count) << count << texts();
    for (const char* title : {"Πρώτο", "朝", "Dusk"})
        EXPECT_TRUE(tolva.find(Target(title).of(QStringLiteral("row")))) << title << ": " << texts();
    picture(QStringLiteral("imported-songs"));

    // The switch is kept: a second start shows the row.
    EXPECT_EQ(tolva.quit(), std::optional<int>(0));
    JourneyProgram& again = start();
    EXPECT_TRUE(again.waitFor(Target(imported).of(QStringLiteral("row")))) << texts();
    EXPECT_EQ(again.quit(), std::optional<int>(0));
}

} // namespace
} // namespace Journeys
