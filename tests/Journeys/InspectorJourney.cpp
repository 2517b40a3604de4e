// Focus: Song > Show Inspector on a window that already spans the screen keeps the window, the inspector
// and the player bar's end on the screen.
#include "Support/Journey.h"

#include <QJsonArray>
#include <QRect>

namespace Journeys {
namespace {

class Inspector : public Journey {};

QRect rectOf(const QJsonValue& value)
{
    const QJsonArray array = value.toArray();
    return QRect(array.at(0).toInt(), array.at(1).toInt(), array.at(2).toInt(), array.at(3).toInt());
}

TEST_F(Inspector, ShownOnAWindowSpanningTheScreenItStaysOnTheScreen)
{
    JourneyProgram& tolva = start({music()});
    ASSERT_TRUE(tolva.click(Target("Songs").of(QStringLiteral("row"))));
    ASSERT_TRUE(tolva.waitFor(Target("Πρώτο").of(QStringLiteral("row")), 60'000));
    const Answer before = tolva.windows();
    ASSERT_TRUE(before) << before;
    const QRect available = rectOf(before.value.value(QStringLiteral("available")));
    ASSERT_TRUE(tolva.resize(available.width(), available.height() - 40));
    ASSERT_TRUE(tolva.click(Target("Πρώτο").of(QStringLiteral("row"))));
    const Answer shown = tolva.menu({QStringLiteral("Song"), QStringLiteral("Show Inspector")});
    ASSERT_TRUE(shown) << shown;
    tolva.pause(500);
    picture(QStringLiteral("inspector"));
    const Answer after = tolva.windows();
    ASSERT_TRUE(after) << after;
    for (const QJsonValue& window : after.value.value(QStringLiteral("windows")).toArray()) {
        const QJsonObject described = window.toObject();
        if (described.value(QStringLiteral("main")).toBool()) {
            EXPECT_TRUE(available.contains(rectOf(described.value(QStringLiteral("geometry"))))) << after;
        }
    }
    // The bar's last control still shows, whole, inside the window.
    const Answer volume = tolva.find(Target("Volume").of(QStringLiteral("widget")));
    ASSERT_TRUE(volume) << volume;
    EXPECT_LE(rectOf(volume.value.value(QStringLiteral("rect"))).right(), available.width()) << volume;
}

} // namespace
} // namespace Journeys
