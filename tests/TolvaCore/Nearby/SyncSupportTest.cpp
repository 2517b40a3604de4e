// Sync leaves built-in lists out by their whole name, and tells each change of phase and status.
#include "TolvaCore/Nearby/Transport/SyncSupport.h"

#include "ManagedDevice.h"

#include "Support/TemporaryHome.h"


#include <gtest/gtest.h>

using namespace Tolva::Multipeer;

namespace {

TEST(SyncSupportTest, BuiltInListsAreLeftOutByTheirWholeNameInAnyCase)
{
    // "Lossy songs" begins with a built-in name but is a longer title, so a match by prefix would
    // leave out a user's own list. The empty title matches nothing.
    const std::vector<std::pair<QString, bool>> cases{
        {"lossy", true}, {"LOSSY", true}, {"Lossy songs", false}, {"Liked Songs", true}, {"liked songs", true},
        {"Hidden Songs", true}, {"Recently Added", true}, {"My Mix", false}, {"", false},
    };
    for (const auto& [title, builtIn] : cases)
        EXPECT_EQ(isBuiltInListName(title), builtIn) << title.toStdString();
}

TEST(SyncSupportTest, PhaseAndStatusReachTheDebugInfoAndAnnounceEachChange)
{
    // The home is declared before the device, so it is destroyed after it.
    TestSupport::TemporaryHome home;
    NearbyTest::ManagedDevice device(QStringLiteral("Kitchen"));
    int posts = 0;
    QObject context;
    // The context lives on the test's thread, so the lambda runs inside the emitting call and the
    // count can be read without an event loop.
    QObject::connect(&device.manager->events(), &NearbyEvents::syncDebugInfoChanged, &context, [&] { ++posts; });
    // Phase and detail come in one call but give two signals, hence 2 here and 3 after the status.
    device.manager->updateSyncPhase(QStringLiteral("importing"), QStringLiteral("3 of 9"));
    EXPECT_EQ(posts, 2);
    device.manager->updateLastSyncStatus(QStringLiteral("Already in sync"));
    EXPECT_EQ(posts, 3);
    const SyncDebugInfo info = device.manager->syncDebugInfo();
    EXPECT_EQ(info.currentPhase, QStringLiteral("importing"));
    EXPECT_EQ(info.phaseDetail, QStringLiteral("3 of 9"));
    EXPECT_EQ(info.lastSyncStatus, QStringLiteral("Already in sync"));
    EXPECT_FALSE(info.isConnected);
    EXPECT_EQ(info.batchSize, 4);
}

} // namespace
