// Focus: Window ▸ Car Screen opens the car screen, whose Albums tab plays an album on the program's
// player, picked by taps on the car's tab, rows and Back.
#include "Support/Journey.h"

namespace Journeys {
namespace {

class CarScreen : public Journey { };

TEST_F(CarScreen, AnAlbumPickedOnTheCarScreenPlaysOnThePlayer)
{
    JourneyProgram& tolva = start({music()});
    ASSERT_TRUE(tolva.click(Target("Songs").of(QStringLiteral("row"))));
    ASSERT_TRUE(tolva.waitFor(Target("Πρώτο").of(QStringLiteral("row")), 60'000)) << texts();

    const Answer opened = tolva.menu({QStringLiteral("Window"), QStringLiteral("Car Screen")});
    ASSERT_TRUE(opened) << opened;
    const QString car = QStringLiteral("Car Screen");
    ASSERT_TRUE(tolva.waitFor(Target("Home").of(QStringLiteral("tab")).in(car))) << texts(car);
    ASSERT_TRUE(tolva.click(Target("Albums").of(QStringLiteral("tab")).in(car))) << texts(car);
    const Answer album = tolva.waitFor(Target("Ηλιοβασίλεμα").of(QStringLiteral("row")).in(car));
    ASSERT_TRUE(album) << album << texts(car);
    picture(QStringLiteral("car-albums"), car);
    ASSERT_TRUE(tolva.click(Target("Ηλιοβασίλεμα").of(QStringLiteral("row")).in(car))) << texts(car);
    ASSERT_TRUE(tolva.waitFor(Target("Play Album").of(QStringLiteral("row")).in(car))) << texts(car);
    ASSERT_TRUE(tolva.waitFor(Target("Back").of(QStringLiteral("widget")).in(car))) << texts(car);

    // The album's second song plays and the car shows now playing.
    ASSERT_TRUE(tolva.click(Target("Δεύτερο").of(QStringLiteral("row")).in(car))) << texts(car);
    const Answer nowPlaying = tolva.waitFor(Target("Pause").of(QStringLiteral("widget")).in(car));
    ASSERT_TRUE(nowPlaying) << nowPlaying << texts(car);
    EXPECT_TRUE(tolva.find(Target("Δεύτερο").of(QStringLiteral("widget")).in(car))) << texts(car);
    picture(QStringLiteral("car-now-playing"), car);

    // Back on the album page, Play Album starts it from its first song.
    ASSERT_TRUE(tolva.click(Target("Back").of(QStringLiteral("widget")).in(car))) << texts(car);
    ASSERT_TRUE(tolva.waitFor(Target("Play Album").of(QStringLiteral("row")).in(car))) << texts(car);
    ASSERT_TRUE(tolva.click(Target("Play Album").of(QStringLiteral("row")).in(car))) << texts(car);
    const Answer first = tolva.waitFor(Target("Πρώτο").of(QStringLiteral("widget")).in(QStringLiteral("main")));
    EXPECT_TRUE(first) << first << texts(QStringLiteral("main"));
    EXPECT_TRUE(tolva.waitFor(Target("Pause").of(QStringLiteral("widget")).in(QStringLiteral("main"))))
        << texts(QStringLiteral("main"));
    EXPECT_EQ(tolva.quit(), std::optional<int>(0));
}

} // namespace
} // namespace Journeys
