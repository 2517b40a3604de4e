// Focus: a new user finds nearby sharing off, says so where devices are listed, and turns it on from the
// window alone; the choice is kept for the next start.
#include "Support/Journey.h"

namespace Journeys {
namespace {

class Nearby : public Journey {};

TEST_F(Nearby, SharingIsTurnedOnFromTheFileMenuAndKept)
{
    const Target off = Target("Connections, Nearby Sharing Off").of(QStringLiteral("row"));
    JourneyProgram& tolva = start();
    const Answer told = tolva.waitFor(off);
    ASSERT_TRUE(told) << told << tolva.texts().join(QStringLiteral(" | ")).toStdString();
    const Answer turned = tolva.menu({QStringLiteral("File"), QStringLiteral("Nearby Sharing")});
    ASSERT_TRUE(turned) << turned;
    EXPECT_TRUE(tolva.waitGone(off));
    EXPECT_TRUE(tolva.find(Target("Connections").of(QStringLiteral("row"))));
    ASSERT_EQ(tolva.quit(), std::optional<int>(0));

    JourneyProgram& again = start();
    ASSERT_TRUE(again.waitFor(Target("Connections").of(QStringLiteral("row"))));
    EXPECT_FALSE(again.find(off));
}

} // namespace
} // namespace Journeys
