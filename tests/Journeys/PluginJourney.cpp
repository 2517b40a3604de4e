// Focus: with the desktop plug-in in the program's own folder, Window > Up Next opens its floating panel,
// whose context menu takes out the song it was opened on, and Tolva > Settings… opens its settings window,
// where a section chosen in the sidebar shows its rows.
#include "Support/Journey.h"

namespace Journeys {
namespace {

class Plugin : public Journey {};

TEST_F(Plugin, TheUpNextPanelAndTheSettingsWindowWorkThroughTheirWindows)
{
    JourneyProgram& tolva = startWithPlugin({music()});
    ASSERT_TRUE(tolva.click(Target("Songs").of(QStringLiteral("row"))));
    ASSERT_TRUE(tolva.waitFor(Target("Πρώτο").of(QStringLiteral("row")), 60'000)) << texts();
    ASSERT_TRUE(tolva.doubleClick(Target("Πρώτο").of(QStringLiteral("row"))));

    const QString panel = QStringLiteral("Up Next");
    const Answer opened = tolva.menu({QStringLiteral("Window"), panel});
    ASSERT_TRUE(opened) << opened;
    // A song of the Songs list starts a shuffle of the library: the song next is the shuffle's, the one
    // under the section's heading.
    const Answer listed = tolva.waitFor(Target(QString()).containing().of(QStringLiteral("row")).in(panel).number(1));
    ASSERT_TRUE(listed) << listed << texts(panel);
    const Target next = Target(listed.value.value(QStringLiteral("text")).toString()).of(QStringLiteral("row")).in(panel);
    picture(QStringLiteral("up-next-panel"), panel);

    ASSERT_TRUE(tolva.rightClick(next));
    const Target remove = Target("Remove from Up Next").of(QStringLiteral("action")).in(QStringLiteral("popup"));
    ASSERT_TRUE(tolva.waitFor(remove)) << texts(QStringLiteral("popup"));
    ASSERT_TRUE(tolva.click(remove));
    EXPECT_TRUE(tolva.waitGone(next)) << texts(panel);

    const Answer settings = tolva.menu({QStringLiteral("Tolva"), QStringLiteral("Settings…")});
    ASSERT_TRUE(settings) << settings;
    // The window takes the title of the section it shows.
    const Answer player = tolva.waitFor(Target("Player").of(QStringLiteral("row")));
    ASSERT_TRUE(player) << player << texts();
    ASSERT_TRUE(tolva.click(Target("Player").of(QStringLiteral("row"))));
    const Answer shown = tolva.waitFor(Target("Player").of(QStringLiteral("row")).in(QStringLiteral("Player")));
    ASSERT_TRUE(shown) << shown << texts();
    EXPECT_FALSE(tolva.texts(QStringLiteral("Player")).join(QLatin1Char('|')).contains(QStringLiteral("**")));
    picture(QStringLiteral("plugin-settings"), QStringLiteral("Player"));
}

} // namespace
} // namespace Journeys
