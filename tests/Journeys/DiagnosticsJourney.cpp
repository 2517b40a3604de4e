// Focus: Help > Diagnostics… opens the diagnostics window over the running program; its statistics open
// the recent events of an empty history in place of the form, Back returns, a switch stores its setting
// across a reopening, and Done closes the window.
#include "Support/Journey.h"

namespace Journeys {
namespace {

class Diagnostics : public Journey {};

TEST_F(Diagnostics, TheWindowOpensFromTheHelpMenuShowsAListAndCloses)
{
    JourneyProgram& tolva = start();
    const QString window = QStringLiteral("Super Secret Debug View");
    ASSERT_TRUE(tolva.waitFor(Target("Songs").of(QStringLiteral("row")).in(QStringLiteral("main"))));

    const Answer opened = tolva.menu({QStringLiteral("Help"), QStringLiteral("Diagnostics…")});
    ASSERT_TRUE(opened) << opened;
    // The statistics stand below the other sections: the form is scrolled down to them.
    const Target stats = Target("Stats Storage").of(QStringLiteral("widget")).in(window);
    ASSERT_TRUE(tolva.waitFor(stats)) << tolva.texts(window).join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(tolva.wheel(stats, -2400));
    const Target events = Target("View Recent Events").of(QStringLiteral("widget")).in(window);
    const Answer form = tolva.waitFor(events);
    ASSERT_TRUE(form) << form << tolva.texts(window).join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(tolva.waitFor(Target("Events: 0").of(QStringLiteral("widget")).in(window).containing()))
        << tolva.texts(window).join(QStringLiteral(" | ")).toStdString();
    picture(QStringLiteral("diagnostics"), window);

    ASSERT_TRUE(tolva.click(events));
    const Answer empty = tolva.waitFor(Target("No events recorded yet").of(QStringLiteral("widget")).in(window));
    ASSERT_TRUE(empty) << empty << tolva.texts(window).join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(tolva.click(Target("Back").of(QStringLiteral("widget")).in(window)));
    ASSERT_TRUE(tolva.waitFor(events));

    ASSERT_TRUE(tolva.wheel(stats, 2400));
    const Target debug = Target("Debug Backdrop").of(QStringLiteral("widget")).in(window);
    ASSERT_TRUE(tolva.waitFor(debug)) << tolva.texts(window).join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(tolva.click(debug));
    ASSERT_TRUE(tolva.click(Target("Done").of(QStringLiteral("widget")).in(window)));
    EXPECT_TRUE(tolva.waitGone(events));

    // Opened again, the switch shows what was stored.
    ASSERT_TRUE(tolva.menu({QStringLiteral("Help"), QStringLiteral("Diagnostics…")}));
    const Answer again = tolva.waitFor(debug);
    ASSERT_TRUE(again) << again;
    EXPECT_TRUE(again.value.value(QStringLiteral("checked")).toBool()) << again;
}

} // namespace
} // namespace Journeys
