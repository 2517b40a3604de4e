// Focus: a genre, composer or year and an album tile open their page with one click, and a genre with
// Return, where a click used to only select and Return played the collection.
#include "Support/Journey.h"

#include <QJsonArray>

#include <algorithm>

namespace Journeys {
namespace {

class OpenCollections : public Journey {};

TEST_F(OpenCollections, AGenreAndAnAlbumOpenWithOneClickAndAGenreWithReturn)
{
    JourneyProgram& tolva = start({music()});
    ASSERT_TRUE(tolva.click(Target("Songs").of(QStringLiteral("row"))));
    ASSERT_TRUE(tolva.waitFor(Target("Πρώτο").of(QStringLiteral("row")), 60'000)) << tolva.texts().join(QStringLiteral(" | ")).toStdString();

    const Answer genres = tolva.click(Target("Genres").of(QStringLiteral("row")));
    ASSERT_TRUE(genres) << genres;
    // The section fills as it is read.
    ASSERT_TRUE(tolva.waitFor(Target("J-Pop").of(QStringLiteral("row")))) << tolva.texts().join(QStringLiteral(" | ")).toStdString();
    // Genres with as many songs keep the order the library reads them in, which an import does not fix:
    // the genre beside J-Pop is below it, or above it when J-Pop comes last.
    int lowest = 0;
    for (const char* genre : {"Έντεχνο", "Pop", "Rock"})
        lowest = std::max(lowest, tolva.find(Target(genre).of(QStringLiteral("row"))).value.value(QStringLiteral("rect")).toArray().at(1).toInt());
    const bool jpopLast = tolva.find(Target("J-Pop").of(QStringLiteral("row"))).value.value(QStringLiteral("rect")).toArray().at(1).toInt() > lowest;
    const Answer jpop = tolva.click(Target("J-Pop").of(QStringLiteral("row")));
    ASSERT_TRUE(jpop) << jpop << tolva.texts().join(QStringLiteral(" | ")).toStdString();
    // The genre's page lists its songs; nothing plays.
    const Answer morning = tolva.waitFor(Target("朝").of(QStringLiteral("row")));
    EXPECT_TRUE(morning) << morning << tolva.texts().join(QStringLiteral(" | ")).toStdString();

    // The keyboard moves to the genre beside it and Return opens it in place of J-Pop's page.
    ASSERT_TRUE(tolva.keys(jpopLast ? QStringLiteral("Up") : QStringLiteral("Down")));
    ASSERT_TRUE(tolva.keys(QStringLiteral("Return")));
    EXPECT_TRUE(tolva.waitGone(Target("朝").of(QStringLiteral("row")))) << tolva.texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(tolva.find(Target("2 songs").containing()));

    const Answer albums = tolva.click(Target("Albums").of(QStringLiteral("row")));
    ASSERT_TRUE(albums) << albums;
    const Answer evening = tolva.click(Target("Evening").of(QStringLiteral("row")));
    ASSERT_TRUE(evening) << evening << tolva.texts().join(QStringLiteral(" | ")).toStdString();
    const Answer night = tolva.waitFor(Target("Night").containing().of(QStringLiteral("row")));
    EXPECT_TRUE(night) << night << tolva.texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(tolva.quit(), std::optional<int>(0));
}

} // namespace
} // namespace Journeys
