#include "Tolva/Shell/ApplicationBus.h"

#include "Support/PrivateSessionBus.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

using Tolva::ApplicationBus;

class ApplicationBusTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { bus_ = std::make_unique<TestSupport::PrivateSessionBus>(); }
    static void TearDownTestSuite() { bus_.reset(); }

    void SetUp() override
    {
        if (!bus_->isRunning())
            GTEST_SKIP() << "dbus-daemon could not be started";
    }

    static std::unique_ptr<TestSupport::PrivateSessionBus> bus_;
};

std::unique_ptr<TestSupport::PrivateSessionBus> ApplicationBusTest::bus_;

TEST_F(ApplicationBusTest, ASecondStartHandsItsArgumentsToTheFirst)
{
    const QDBusConnection firstConnection = bus_->connect(QStringLiteral("first"));
    ApplicationBus first(firstConnection);
    QStringList received;
    QString receivedFolder;
    int activations = 0;
    first.setOpenHandler([&](const QStringList& arguments, const QString& folder) {
        received = arguments;
        receivedFolder = folder;
    });
    first.setActivateHandler([&] { ++activations; });
    ASSERT_EQ(first.claim(), ApplicationBus::Claim::owned);

    // The second start runs its call from another thread, as another process would, while the first
    // answers on this one.
    const QDBusConnection secondConnection = bus_->connect(QStringLiteral("second"));
    ApplicationBus second(secondConnection);
    ASSERT_EQ(second.claim(), ApplicationBus::Claim::alreadyRunning);
    bool forwarded = false;
    std::thread caller([&] {
        forwarded = second.forward({QStringLiteral("Tolva"), QStringLiteral("Album")}, QStringLiteral("/home/ana"));
    });
    while (received.isEmpty())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    caller.join();
    EXPECT_TRUE(forwarded);
    EXPECT_EQ(received, (QStringList{QStringLiteral("Tolva"), QStringLiteral("Album")}));
    EXPECT_EQ(receivedFolder, QStringLiteral("/home/ana"));
    EXPECT_EQ(activations, 1);
    QDBusConnection::disconnectFromBus(QStringLiteral("second"));
    QDBusConnection::disconnectFromBus(QStringLiteral("first"));
}

TEST_F(ApplicationBusTest, TheNameIsFreeAgainWhenTheOwnerGoes)
{
    {
        ApplicationBus owner(bus_->connect(QStringLiteral("owner")));
        ASSERT_EQ(owner.claim(), ApplicationBus::Claim::owned);
    }
    ApplicationBus next(bus_->connect(QStringLiteral("next")));
    EXPECT_EQ(next.claim(), ApplicationBus::Claim::owned);
    QDBusConnection::disconnectFromBus(QStringLiteral("owner"));
    QDBusConnection::disconnectFromBus(QStringLiteral("next"));
}

TEST(ApplicationBusWithoutBusTest, NoBusMeansRunningAlone)
{
    ApplicationBus bus(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("none")));
    EXPECT_EQ(bus.claim(), ApplicationBus::Claim::noBus);
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
}

} // namespace
