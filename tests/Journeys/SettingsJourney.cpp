// Focus: Tolva > Settings… opens the settings window without the desktop plug-in; turning Home off in its
// Library screen takes Home out of the sidebar, and turning it on again brings it back. No raw text key
// shows in the window.
#include "Support/Journey.h"

namespace Journeys {
namespace {

class Settings : public Journey {};

TEST_F(Settings, TheWindowOpensFromTheMenuAndTheProgramFollowsASwitch)
{
    JourneyProgram& tolva = start();
    const Target home = Target("Home").of(QStringLiteral("row")).in(QStringLiteral("main"));
    ASSERT_TRUE(tolva.waitFor(home)) << tolva.texts().join(QStringLiteral(" | ")).toStdString();

    const Answer opened = tolva.menu({QStringLiteral("Tolva"), QStringLiteral("Settings…")});
    ASSERT_TRUE(opened) << opened;
    const Answer library = tolva.waitFor(Target("Library").of(QStringLiteral("row")).in(QStringLiteral("Settings")));
    ASSERT_TRUE(library) << library << tolva.texts(QStringLiteral("Settings")).join(QStringLiteral(" | ")).toStdString();
    const QStringList shown = tolva.texts(QStringLiteral("Settings"));
    EXPECT_FALSE(shown.join(QLatin1Char('|')).contains(QStringLiteral("**"))) << shown.join(QStringLiteral(" | ")).toStdString();
    picture(QStringLiteral("settings"), QStringLiteral("Settings"));

    ASSERT_TRUE(tolva.click(Target("Library").of(QStringLiteral("row")).in(QStringLiteral("Settings"))));
    const Target enable = Target("Enable Home").of(QStringLiteral("row")).in(QStringLiteral("Settings"));
    const Answer row = tolva.waitFor(enable);
    ASSERT_TRUE(row) << row << tolva.texts(QStringLiteral("Settings")).join(QStringLiteral(" | ")).toStdString();
    tolva.pause(500); // the screen slides in
    ASSERT_TRUE(tolva.click(enable));
    EXPECT_TRUE(tolva.waitGone(home)) << tolva.texts(QStringLiteral("main")).join(QStringLiteral(" | ")).toStdString();

    // The same row by the keyboard: it holds the focus after the click.
    const Answer typed = tolva.keys(QStringLiteral("Space"));
    ASSERT_TRUE(typed) << typed;
    EXPECT_TRUE(tolva.waitFor(home)) << typed << tolva.texts(QStringLiteral("main")).join(QStringLiteral(" | ")).toStdString();
}

} // namespace
} // namespace Journeys
