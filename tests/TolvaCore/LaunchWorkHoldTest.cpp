// Work put off during launch runs in order once the last hold goes; a hold outliving its owner is harmless.
#include "Support/VirtualTime.h"

#include "TolvaCore/Library/Context/LaunchWorkHold.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <future>

using namespace Tolva;

namespace {

// Work put off runs in the order it came, once the last hold goes; work that takes a new hold puts
// off what follows it again, still in order; work asked for with no hold runs at once.
TEST(LaunchWorkHoldTest, PutOffWorkRunsInOrderOnceTheLastHoldGoes)
{
    TestSupport::VirtualTime time;
    LaunchWorkHold launch;
    QStringList ran;
    launch.afterHolds([&] { ran << QStringLiteral("unheld"); });
    EXPECT_EQ(ran, QStringList{QStringLiteral("unheld")});

    auto first = launch.hold();
    auto second = launch.hold();
    LaunchWorkHold::Hold inner;
    launch.afterHolds([&] { ran << QStringLiteral("a"); });
    launch.afterHolds([&] {
        ran << QStringLiteral("b");
        inner = launch.hold();
        launch.afterHolds([&] { ran << QStringLiteral("d"); });
    });
    launch.afterHolds([&] { ran << QStringLiteral("c"); });
    EXPECT_TRUE(launch.isHeld());

    std::async(std::launch::async, [&] { first.reset(); }).get();
    time.runPending();
    EXPECT_EQ(ran.size(), 1) << "one hold is still kept";
    second.reset();
    time.runPending();
    EXPECT_EQ(ran.join(QLatin1Char(' ')), QStringLiteral("unheld a b"));
    EXPECT_TRUE(launch.isHeld());
    inner.reset();
    time.runPending();
    EXPECT_EQ(ran.join(QLatin1Char(' ')), QStringLiteral("unheld a b c d"));
    EXPECT_FALSE(launch.isHeld());
}

// A hold let go after its owner went does nothing.
TEST(LaunchWorkHoldTest, AHoldOutlivingItsOwnerIsHarmless)
{
    TestSupport::VirtualTime time;
    LaunchWorkHold::Hold kept;
    bool ran = false;
    {
        LaunchWorkHold launch;
        kept = launch.hold();
        launch.afterHolds([&] { ran = true; });
    }
    kept.reset();
    time.runPending();
    EXPECT_FALSE(ran);
}

} // namespace
