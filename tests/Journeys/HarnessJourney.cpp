// Focus: the driver itself acts only through what shows: a covered control cannot be clicked, keys go to
// the focus, the menu bar opens its menus, a restart finds the home it left.
#include "Support/Journey.h"

#include <QJsonArray>

namespace Journeys {
namespace {

class Harness : public Journey {};

TEST_F(Harness, TheWindowShowsItsSectionsAndTheMenuBarOpens)
{
    JourneyProgram& tolva = start();
    const Answer windows = tolva.windows();
    ASSERT_TRUE(windows) << windows;
    EXPECT_EQ(windows.value.value(QStringLiteral("screen")).toArray(), (QJsonArray{0, 0, 1440, 900}));
    ASSERT_TRUE(tolva.waitFor("Songs")) << tolva.texts().join(QStringLiteral(" | ")).toStdString();
    picture(QStringLiteral("first-start"));
    const Answer file = tolva.menu({QStringLiteral("File")});
    ASSERT_TRUE(file) << file;
    const QStringList items = tolva.texts(QStringLiteral("popup"));
    EXPECT_FALSE(items.isEmpty()) << tolva.windows();
    EXPECT_TRUE(tolva.keys(QStringLiteral("Escape")));
    EXPECT_TRUE(tolva.waitGone(Target(items.value(0)).of(QStringLiteral("action")).in(QStringLiteral("popup"))));
    const std::optional<int> status = tolva.quit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
}

TEST_F(Harness, AFolderOnTheCommandLineIsImportedAndKeptForTheNextStart)
{
    JourneyProgram& tolva = start({music()});
    const Answer songs = tolva.click(Target("Songs").of(QStringLiteral("row")));
    ASSERT_TRUE(songs) << songs;
    const Answer row = tolva.waitFor(Target("Πρώτο").of(QStringLiteral("row")), 60'000);
    ASSERT_TRUE(row) << row << tolva.texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(libraryValue(QStringLiteral("SELECT COUNT(*) FROM songs")).toInt(), 9);
    ASSERT_EQ(tolva.quit(), std::optional<int>(0));

    JourneyProgram& again = start();
    ASSERT_TRUE(again.click(Target("Songs").of(QStringLiteral("row"))));
    EXPECT_TRUE(again.waitFor(Target("朝").of(QStringLiteral("row"))));
}

} // namespace
} // namespace Journeys
