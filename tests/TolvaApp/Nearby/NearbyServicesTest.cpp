#include "Tolva/Nearby/MessageBoxPrompts.h"
#include "Tolva/Nearby/NearbyServices.h"

#include "TolvaCore/Foundation/Notices.h"
#include "TolvaCore/Foundation/SharedContainerDefaults.h"
#include "TolvaCore/Library/Export/LocalLibraryManifest.h"
#include "TolvaCore/Nearby/Identity/SecretStore.h"
#include "TolvaCore/Nearby/Transport/MultipeerManager.h"

#include "Support/ChildProcess.h"
#include "Support/EventLoop.h"
#include "Support/TemporaryHome.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Notifications/NotificationCenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHostAddress>
#include <QMessageBox>
#include <QTcpServer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using namespace Tolva;

const char* const childPortVariable = "TOLVA_TEST_NEARBY_SERVICES_PORT";
// Loaded sanitizer builds can take seconds over a handshake; nothing waits that long when it works.
constexpr std::chrono::milliseconds slowMachine = std::chrono::seconds(30);

// A port nothing listens on now, so two programs on one machine do not meet on the default one.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Sharing on, at the port given, in the home of the moment; the services as the program starts them.
std::shared_ptr<NearbyServices> startSharing(quint16 port)
{
    VeskKitCore::Defaults::setBool(true, VeskKitCore::Defaults::Key(QStringLiteral("Enable Multipeer")));
    VeskKitCore::Defaults::setInteger(port, VeskKitCore::Defaults::Key(QStringLiteral("Nearby Port")));
    auto services = NearbyServices::start({}, std::make_unique<Nearby::MemorySecretStore>());
    if (!TestSupport::processEventsUntil([&] { return services->manager() != nullptr; }, slowMachine))
        return nullptr;
    return services;
}

QMessageBox* shownBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

QAbstractButton* buttonTitled(QMessageBox* box, const QString& title)
{
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == title)
            return button;
    }
    return nullptr;
}

TEST(MessageBoxPromptsTest, AQuestionNamesTheDeviceAsPlainTextShowsTheCodeAndRunsThePressedButton)
{
    QWidget window;
    MessageBoxPrompts prompts([&window] { return &window; });
    std::vector<QString> pressed;
    Multipeer::AlertDefinition alert;
    alert.title = QStringLiteral("Multipeer.Ask.ReceiveFiles.Title");
    alert.message = QStringLiteral("Multipeer.Files.Stalled.Message");
    alert.messageArguments = {QStringLiteral("3"), QStringLiteral("10")};
    alert.displayName = QStringLiteral("<b>Study</b>");
    alert.pairingCode = QStringLiteral("123 456");
    alert.primaryTitle = QStringLiteral("Allow");
    alert.primaryActions = [&] { pressed.push_back(QStringLiteral("allow")); };
    alert.otherButtons.push_back({QStringLiteral("Multipeer.Trust.Begin"), [&] { pressed.push_back(QStringLiteral("trust")); }});
    alert.cancelTitle = QStringLiteral("Decline");
    alert.cancelActions = [&] { pressed.push_back(QStringLiteral("decline")); };
    prompts.present(alert);

    QMessageBox* box = shownBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->textFormat(), Qt::PlainText) << "a device's name is never markup";
    EXPECT_TRUE(box->text().contains(QStringLiteral("<b>Study</b>")));
    EXPECT_TRUE(box->informativeText().contains(QStringLiteral("3 of 10")));
    EXPECT_TRUE(box->informativeText().contains(QStringLiteral("123 456")));
    QAbstractButton* trust = buttonTitled(box, QStringLiteral("Trust <b>Study</b>"));
    ASSERT_TRUE(trust);
    trust->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(pressed, std::vector<QString>{QStringLiteral("trust")});
    EXPECT_FALSE(shownBox());
}

TEST(MessageBoxPromptsTest, ADismissedQuestionClosesWithoutAnAnswer)
{
    MessageBoxPrompts prompts({});
    bool answered = false;
    Multipeer::AlertDefinition alert;
    alert.title = QStringLiteral("Multipeer.Files.CancelImport.Title");
    alert.primaryActions = [&] { answered = true; };
    alert.cancelActions = [&] { answered = true; };
    prompts.present(alert);
    ASSERT_TRUE(shownBox());
    prompts.dismiss(QStringLiteral("Multipeer.Files.CancelImport.Title"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(shownBox());
    EXPECT_FALSE(answered);
}

TEST(NearbyServicesTest, WithoutASecretServiceNearbySharingStaysOffAndSaysSo)
{
    TestSupport::TemporaryHome home;
    std::optional<Notice> told;
    const auto observation = VeskKitCore::NotificationCenter::defaultCenter().addObserver(
        Notices::posted(), nullptr, [&](const VeskKitCore::Notification& posted) { told = Notice::fromUserInfo(posted.userInfo); });
    auto store = std::make_unique<Nearby::MemorySecretStore>();
    store->setUnavailable(true);
    const auto services = NearbyServices::start({}, std::move(store));
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return told.has_value(); }));
    EXPECT_EQ(told->kind, Notice::Kind::requestRefused);
    EXPECT_TRUE(told->detail.contains(QStringLiteral("Secret Service")));
    EXPECT_FALSE(services->manager());
}

TEST(NearbyServicesTest, WithAStoredKeyTheManagerIsMadeAndStaysStoppedWhileSharingIsOff)
{
    TestSupport::TemporaryHome home;
    VeskKitCore::Defaults::setBool(false, VeskKitCore::Defaults::Key(QStringLiteral("Enable Multipeer")));
    auto store = std::make_unique<Nearby::MemorySecretStore>();
    const auto services = NearbyServices::start({}, std::move(store));
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return services->manager() != nullptr; }));
    TestSupport::processEventsFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(services->manager()->discoveredPeers().empty());
    EXPECT_EQ(NearbyServices::port(), 4243);
    // The identifier announced is kept, so manifests and later launches name this device alike.
    const std::optional<QString> kept = VeskKitCore::Defaults::stringFor(SharedContainerDefaults::sharingIdentifier());
    ASSERT_TRUE(kept);
    EXPECT_EQ(LocalLibraryManifest::sharingIdentifier(), *kept);
}

// The other program: this test program started again with only this test, in a home of its own, which runs
// only when the parent's test has set the port.
TEST(DISABLED_NearbyServicesChild, SharesUntilStopped)
{
    const QByteArray port = qgetenv(childPortVariable);
    if (port.isEmpty())
        GTEST_SKIP();
    TestSupport::TemporaryHome home;
    const auto services = startSharing(port.toUShort());
    ASSERT_TRUE(services);
    std::printf("child-sharing\n");
    std::fflush(stdout);
    TestSupport::processEventsUntil([] { return false; }, std::chrono::minutes(2));
}

TEST(NearbyServicesTest, TwoProgramsServicesKeepTheirSessionOpenOnceConnected)
{
    const quint16 childPort = freePort();
    TestSupport::RunningProgram child(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=DISABLED_NearbyServicesChild.*"), QStringLiteral("--gtest_also_run_disabled_tests")},
        {QStringLiteral("%1=%2").arg(QString::fromLatin1(childPortVariable)).arg(childPort), QStringLiteral("QT_QPA_PLATFORM=offscreen")});
    ASSERT_TRUE(child.isRunning());
    QString line;
    for (int i = 0; i < 200 && line != QStringLiteral("child-sharing"); ++i)
        line = child.readLine(30000);
    ASSERT_EQ(line, QStringLiteral("child-sharing")) << child.takeOutput().toStdString();

    TestSupport::TemporaryHome home;
    const auto services = startSharing(freePort());
    ASSERT_TRUE(services);
    int listChanges = 0;
    const auto observation = VeskKitCore::NotificationCenter::defaultCenter().addObserver(
        Multipeer::Notifications::peerListUpdated(), nullptr, [&](const VeskKitCore::Notification&) { ++listChanges; });
    services->manager()->addPeer({QStringLiteral("127.0.0.1"), childPort});
    const auto listed = [&] { return services->manager()->discoveredPeers().size() == 1; };
    ASSERT_TRUE(TestSupport::processEventsUntil(listed, slowMachine)) << "the other program's session never said who it is";
    // Well past the moment a session given no opening time was dropped, it is still there and unchanged.
    TestSupport::processEventsFor(std::chrono::milliseconds(500));
    EXPECT_TRUE(listed());
    EXPECT_EQ(listChanges, 1);
}

} // namespace
