// One program per session: a second start hands its request to the first; oversized calls are refused.
#include "Platform/Bus/BusArgumentLimits.h"
#include "Tolva/Common/FileReveal.h"
#include "Tolva/Shell/ApplicationBus.h"

#include "Support/EventLoop.h"
#include "Support/PrivateSessionBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <utility>
#include <thread>

namespace {

using Tolva::ApplicationBus;

// Puts one or two ApplicationBus objects on named connections to a private bus, installs handlers
// and checks what reaches them and what the caller gets back. Calls come from a second thread
// while the test's own thread processes events, since that is where the handlers run. Refused
// calls must give an error and leave the handlers untouched. Qt keeps connections by name for the
// whole process, so each test disconnects the names it used before another test reuses them.
// Revealing files is tried with and without a file manager on the bus.
class ApplicationBusTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { bus_ = std::make_unique<TestSupport::PrivateSessionBus>(); }
    static void TearDownTestSuite() { bus_.reset(); }

    void SetUp() override
    {
        // Skipping in SetUp ends the test before its body, so the tests can use bus_ without
        // checking it again.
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
    // Both handlers are in place before the name is claimed, so a call arriving right after the
    // claim finds them.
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
    // The name is already held by the first object on the same bus, which is how a second start
    // learns that it should hand over its request.
    ASSERT_EQ(second.claim(), ApplicationBus::Claim::alreadyRunning);
    // Needs no atomic: the thread writes it and this one reads it only after join().
    bool forwarded = false;
    std::thread caller([&] {
        forwarded = second.forward({QStringLiteral("Tolva"), QStringLiteral("Album")}, QStringLiteral("/home/ana"));
    });
    // The arguments double as the signal: the loop ends once the open handler has stored them.
    while (received.isEmpty())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    caller.join();
    EXPECT_TRUE(forwarded);
    // The relative "Album" arrives as it was typed, with the folder of the second start beside it,
    // so the receiver has what it needs to resolve the path.
    EXPECT_EQ(received, (QStringList{QStringLiteral("Tolva"), QStringLiteral("Album")}));
    EXPECT_EQ(receivedFolder, QStringLiteral("/home/ana"));
    // Forwarding a request also brings the first program's window forward, exactly once.
    EXPECT_EQ(activations, 1);
    QDBusConnection::disconnectFromBus(QStringLiteral("second"));
    QDBusConnection::disconnectFromBus(QStringLiteral("first"));
}

TEST_F(ApplicationBusTest, AnOversizedOpenIsRefusedAndOpensNothing)
{
    const QDBusConnection ownerConnection = bus_->connect(QStringLiteral("owner"));
    ApplicationBus owner(ownerConnection);
    int opened = 0;
    owner.setOpenHandler([&](const QStringList&, const QString&) { ++opened; });
    ASSERT_EQ(owner.claim(), ApplicationBus::Claim::owned);
    const QDBusConnection caller = bus_->connect(QStringLiteral("caller"));
    // Over a million characters in one path, used below first as an argument and then as the
    // folder.
    const QString longPath = QStringLiteral("/music/") + QString(1 << 20, QLatin1Char('a'));
    QStringList manyPaths;
    for (int i = 0; i < 20000; ++i)
        manyPaths << QStringLiteral("/music/%1.flac").arg(i);
    // The three ways to be too large: one argument too long, the folder too long, and 20000
    // arguments that are each short. Every one is sent on its own, so each limit has to hold by
    // itself.
    for (const auto& [arguments, folder] : {std::pair{QStringList{QStringLiteral("Tolva"), longPath}, QStringLiteral("/home")},
                                            std::pair{QStringList{QStringLiteral("Tolva")}, longPath},
                                            std::pair{manyPaths, QStringLiteral("/home")}}) {
        QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(ApplicationBus::serviceName),
                                                              QString::fromLatin1(ApplicationBus::objectPath),
                                                              QString::fromLatin1(ApplicationBus::interfaceName), QStringLiteral("Open"));
        // Two separate D-Bus arguments, a string list and a string. Here the message is built by
        // hand instead of through forward(), so the owner's own check is what gets tested.
        message << arguments << folder;
        QDBusMessage reply;
        std::atomic<bool> done = false;
        std::thread thread([&] {
            // Blocks the helper thread for at most 20 seconds; an expired wait also returns an
            // error reply, but under another name than the one expected below.
            reply = caller.call(message, QDBus::Block, 20000);
            done = true;
        });
        // The owner lives on this thread, so its events must be processed until the reply is in.
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        thread.join();
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
        EXPECT_LT(reply.errorMessage().size(), 200);
    }
    // Counted over all three calls.
    EXPECT_EQ(opened, 0);
    QDBusConnection::disconnectFromBus(QStringLiteral("caller"));
    QDBusConnection::disconnectFromBus(QStringLiteral("owner"));
}

TEST_F(ApplicationBusTest, TheNameIsFreeAgainWhenTheOwnerGoes)
{
    {
        // The inner scope destroys the object while Qt still keeps the connection named "owner".
        // The name must therefore be given up by the object itself, not by the connection closing.
        ApplicationBus owner(bus_->connect(QStringLiteral("owner")));
        ASSERT_EQ(owner.claim(), ApplicationBus::Claim::owned);
    }
    ApplicationBus next(bus_->connect(QStringLiteral("next")));
    EXPECT_EQ(next.claim(), ApplicationBus::Claim::owned);
    QDBusConnection::disconnectFromBus(QStringLiteral("owner"));
    QDBusConnection::disconnectFromBus(QStringLiteral("next"));
}

TEST_F(ApplicationBusTest, GetInfoOnTheBusHandsTheIdentifiersOn)
{
    Tolva::ApplicationBus owner(bus_->connect(QStringLiteral("owner")));
    ASSERT_EQ(owner.claim(), Tolva::ApplicationBus::Claim::owned);
    QStringList received;
    owner.setGetInfoHandler([&](const QStringList& identifiers) { received = identifiers; });
    // The outer braces are the argument list and the inner list is its single argument. The helper
    // makes the call from another thread, leaving this one free to answer.
    const QDBusMessage reply = bus_->callFromAnotherThread(
        QStringLiteral("caller"), QString::fromLatin1(Tolva::ApplicationBus::serviceName), QString::fromLatin1(Tolva::ApplicationBus::objectPath),
        QString::fromLatin1(Tolva::ApplicationBus::interfaceName), QStringLiteral("GetInfo"),
        {QStringList{QStringLiteral("file:///music/a.flac"), QStringLiteral("file:///music/b.flac")}});
    EXPECT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    // Both identifiers arrive unchanged and in the order sent.
    EXPECT_EQ(received, (QStringList{QStringLiteral("file:///music/a.flac"), QStringLiteral("file:///music/b.flac")}));
    QDBusConnection::disconnectFromBus(QStringLiteral("caller"));
    QDBusConnection::disconnectFromBus(QStringLiteral("owner"));
}

// Get Info takes as many identifiers as the look-ups do, each no longer than a path.
TEST_F(ApplicationBusTest, AnOversizedGetInfoIsRefusedAndShowsNothing)
{
    Tolva::ApplicationBus owner(bus_->connect(QStringLiteral("owner")));
    ASSERT_EQ(owner.claim(), Tolva::ApplicationBus::Claim::owned);
    int shown = 0;
    owner.setGetInfoHandler([&](const QStringList&) { ++shown; });
    // Wraps the list once more so that it travels as one string-list argument and not as many
    // separate strings.
    const auto getInfo = [&](const QStringList& identifiers) {
        return bus_->callFromAnotherThread(QStringLiteral("caller"), QString::fromLatin1(Tolva::ApplicationBus::serviceName),
                                           QString::fromLatin1(Tolva::ApplicationBus::objectPath),
                                           QString::fromLatin1(Tolva::ApplicationBus::interfaceName), QStringLiteral("GetInfo"),
                                           {identifiers});
    };
    QStringList most;
    // Fills the list to exactly the permitted number, so that one more item is the smallest
    // excess.
    for (qsizetype index = 0; index < Tolva::BusArgumentLimits::namedItems; ++index)
        most << QStringLiteral("file:///music/%1.flac").arg(index);
    // The prefix adds 14 characters to a run that already has the full permitted length, so this
    // identifier is just over the limit.
    const QString longIdentifier = QStringLiteral("file:///music/") + QString(Tolva::BusArgumentLimits::pathBytes, QLatin1Char('a'));
    // First one item too many, then a single item that is too long.
    for (const QStringList& identifiers : {most + QStringList{QStringLiteral("file:///music/one-more.flac")}, QStringList{longIdentifier}}) {
        const QDBusMessage reply = getInfo(identifiers);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << identifiers.size();
        EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
    }
    EXPECT_EQ(shown, 0);
    // A full list is still accepted, which shows that the limit is inclusive and that earlier
    // refusals leave the owner working.
    EXPECT_NE(getInfo(most).type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(shown, 1);
    QDBusConnection::disconnectFromBus(QStringLiteral("caller"));
    QDBusConnection::disconnectFromBus(QStringLiteral("owner"));
}

TEST_F(ApplicationBusTest, AnActivityOnTheBusReachesTheWindowWithItsNames)
{
    Tolva::ApplicationBus owner(bus_->connect(QStringLiteral("owner")));
    ASSERT_EQ(owner.claim(), Tolva::ApplicationBus::Claim::owned);
    QString type;
    QVariantMap info;
    owner.setActivityHandler([&](const QString& activity, const QVariantMap& userInfo) {
        type = activity;
        info = userInfo;
    });
    // A QVariantMap travels as a D-Bus dictionary of strings to variants, and the handler gets it
    // back as a map.
    const QVariantMap sent{{QStringLiteral("name"), QStringLiteral("Substance")}, {QStringLiteral("artist"), QStringLiteral("New Order")}};
    const QDBusMessage reply = bus_->callFromAnotherThread(
        QStringLiteral("caller"), QString::fromLatin1(Tolva::ApplicationBus::serviceName), QString::fromLatin1(Tolva::ApplicationBus::objectPath),
        QString::fromLatin1(Tolva::ApplicationBus::interfaceName), QStringLiteral("ContinueActivity"),
        {QStringLiteral("org.tolva.Tolva.viewAlbum"), sent});
    EXPECT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(type, QStringLiteral("org.tolva.Tolva.viewAlbum"));
    EXPECT_EQ(info.value(QStringLiteral("name")).toString(), QStringLiteral("Substance"));
    EXPECT_EQ(info.value(QStringLiteral("artist")).toString(), QStringLiteral("New Order"));
    QDBusConnection::disconnectFromBus(QStringLiteral("caller"));
    QDBusConnection::disconnectFromBus(QStringLiteral("owner"));
}

TEST_F(ApplicationBusTest, AnUnknownActivityIsAnErrorTheCallerSeesAndReachesNoWindow)
{
    Tolva::ApplicationBus owner(bus_->connect(QStringLiteral("owner")));
    ASSERT_EQ(owner.claim(), Tolva::ApplicationBus::Claim::owned);
    // Collects every activity that gets through, so one check at the end covers the refused calls
    // as well as the accepted one.
    QStringList reached;
    owner.setActivityHandler([&](const QString& activity, const QVariantMap&) { reached << activity; });
    // The first has the right prefix but no page of that name; the second names a real page under
    // a foreign prefix. Both parts have to match.
    for (const QString& type : {QStringLiteral("org.tolva.Tolva.viewSong"), QStringLiteral("org.example.viewAlbum")}) {
        const QDBusMessage reply = bus_->callFromAnotherThread(
            QStringLiteral("caller"), QString::fromLatin1(Tolva::ApplicationBus::serviceName), QString::fromLatin1(Tolva::ApplicationBus::objectPath),
            QString::fromLatin1(Tolva::ApplicationBus::interfaceName), QStringLiteral("ContinueActivity"), {type, QVariantMap{}});
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << type.toStdString();
        EXPECT_EQ(reply.errorName(), QStringLiteral("org.tolva.Tolva.Error.UnknownActivity")) << type.toStdString();
    }
    // The short form some callers know still opens the page.
    const QDBusMessage reply = bus_->callFromAnotherThread(
        QStringLiteral("caller"), QString::fromLatin1(Tolva::ApplicationBus::serviceName), QString::fromLatin1(Tolva::ApplicationBus::objectPath),
        QString::fromLatin1(Tolva::ApplicationBus::interfaceName), QStringLiteral("ContinueActivity"),
        {QStringLiteral("org.tolva.viewArtist"), QVariantMap{{QStringLiteral("name"), QStringLiteral("Кино")}}});
    EXPECT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    // Exactly one entry: the two refused types never reached the handler, and the short form is
    // passed on as sent, not rewritten to the long one.
    EXPECT_EQ(reached, QStringList{QStringLiteral("org.tolva.viewArtist")});
    QDBusConnection::disconnectFromBus(QStringLiteral("caller"));
    QDBusConnection::disconnectFromBus(QStringLiteral("owner"));
}

// Stands in for the desktop's file manager on the test's bus.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Stays empty until a call arrives, which is what the test waits on.
    QStringList shown;
public slots:
    // Must be scriptable because the object is exported with ExportScriptableSlots, and must take
    // a string list and a string to match the call. The second value is the startup id, which is
    // of no interest here.
    Q_SCRIPTABLE void ShowItems(const QStringList& uris, const QString&) { shown = uris; }
};

TEST_F(ApplicationBusTest, RevealAsksTheFileManagerElseOpensTheFolder)
{
    // The space, "&" and "#" test the escaping: an unescaped "#" would cut the address there and
    // turn the rest into a fragment.
    const QString file = QStringLiteral("/music/A & B/01 #1.flac");
    std::vector<QUrl> opened;
    const auto opener = [&](const QUrl& folder) { opened.push_back(folder); };

    // Nothing on the bus owns the file manager's name yet, so the opener must be given the folder.
    // The FileReveal object is a temporary that is gone at the end of this line, so its result has
    // to arrive without it.
    Tolva::FileReveal(bus_->connect(QStringLiteral("nobody")), opener).reveal({file}, QStringLiteral("/music/A & B"));
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened.front(), QUrl::fromLocalFile(QStringLiteral("/music/A & B")));

    QDBusConnection service = bus_->connect(QStringLiteral("filemanager"));
    FakeFileManager manager;
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager, QDBusConnection::ExportScriptableSlots));
    // Forgets the folder opened in the first half, so that any entry from now on means the
    // fallback ran by mistake.
    opened.clear();
    Tolva::FileReveal(bus_->connect(QStringLiteral("asker")), opener).reveal({file}, QStringLiteral("/music/A & B"));
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !manager.shown.isEmpty(); }));
    EXPECT_EQ(manager.shown, QStringList{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)});
    // Gives a late fallback time to show itself; checking at once could pass before it had run.
    TestSupport::processEventsFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(opened.empty());
    for (const char* name : {"nobody", "filemanager", "asker"})
        QDBusConnection::disconnectFromBus(QString::fromLatin1(name));
}

TEST(ApplicationBusWithoutBusTest, NoBusMeansRunningAlone)
{
    // Nothing listens at this address, so the connection object exists but is not connected.
    ApplicationBus bus(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("none")));
    // A result of its own, apart from alreadyRunning: without a bus there is no first program to
    // hand the request to, so the start has to carry on by itself.
    EXPECT_EQ(bus.claim(), ApplicationBus::Claim::noBus);
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
}

} // namespace

#include "ApplicationBusTest.moc"
