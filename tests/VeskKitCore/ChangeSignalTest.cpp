// A change signal reaches its receivers at once or once on the next turn, and a connection ends with its
// holder or with the receiver's context.
#include "VeskKitCore/Notifications/ChangeSignal.h"

#include "Support/VirtualTime.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using VeskKitCore::ChangeSignal;
using VeskKitCore::ScopedConnection;

// Counts the calls that receivers get from a ChangeSignal. An announce() is heard before it
// returns, while announceNextTurn() is held until VirtualTime runs the pending work, so the counts
// around runPending tell the two apart. The second test ends connections by destroying the
// context, and by assigning an empty connection over a holder that was moved before.
TEST(ChangeSignalTest, ANextTurnAnnouncementComesOnceForARunOfRequestsFromAnyThread)
{
    TestSupport::VirtualTime time;
    ChangeSignal changes;
    int heard = 0;
    QObject context;
    QObject::connect(&changes, &ChangeSignal::changed, &context, [&] { ++heard; });
    changes.announceNextTurn();
    // Joined before the count is read, so both requests have been made by then and still give a
    // single call.
    std::thread([&] { changes.announceNextTurn(); }).join();
    EXPECT_EQ(heard, 0);
    time.runPending();
    EXPECT_EQ(heard, 1);
    changes.announce();
    EXPECT_EQ(heard, 2);
}

TEST(ChangeSignalTest, AConnectionEndsWithItsHolderOrItsContext)
{
    ChangeSignal changes;
    int held = 0;
    int contexted = 0;
    auto context = std::make_unique<QObject>();
    // Connected without a context object, so in this test it is the holder that ends the
    // connection.
    ScopedConnection holder(QObject::connect(&changes, &ChangeSignal::changed, [&] { ++held; }));
    ScopedConnection withContext(QObject::connect(&changes, &ChangeSignal::changed, context.get(), [&] { ++contexted; }));
    changes.announce();
    context.reset();
    ScopedConnection moved = std::move(holder);
    EXPECT_FALSE(holder.isActive());
    changes.announce();
    EXPECT_EQ(contexted, 1) << "a gone context was called";
    EXPECT_EQ(held, 2) << "a moved connection ended";
    moved = ScopedConnection();
    changes.announce();
    EXPECT_EQ(held, 2) << "a replaced connection went on";
}
