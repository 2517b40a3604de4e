// Nearby sharing: off and said once without a secret store, which is not touched until sharing is turned on.
#include "Tolva/Nearby/MessageBoxPrompts.h"
#include "Tolva/Nearby/NearbyServices.h"

#include "Support/HeardNotices.h"
#include "TolvaCore/Foundation/SharedContainerDefaults.h"
#include "TolvaCore/Import/ImportPaths.h"
#include "TolvaCore/Library/Export/LocalLibraryManifest.h"
#include "TolvaCore/Nearby/Identity/SecretStore.h"
#include "TolvaCore/Nearby/Transport/MultipeerManager.h"

#include "Support/ChildProcess.h"
#include "Support/EventLoop.h"
#include "Support/TemporaryHome.h"

#include "VeskKitCore/Defaults/Defaults.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QMessageBox>
#include <QTcpServer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using namespace Tolva;

// Exercises nearby sharing as the program starts it: the questions put to the user, the use of the
// secret store, the files a device may fetch, and a session between two processes. Sharing is
// driven through stored defaults, so the service tests create a TemporaryHome before they write
// any. The manager appears some time after start returns, so tests process events until it exists.
// The variable named here hands a port from the parent test to its child process, which skips
// itself when the variable is not set.
const char* const childPortVariable = "TOLVA_TEST_NEARBY_SERVICES_PORT";
// Loaded sanitizer builds can take seconds over a handshake; nothing waits that long when it works.
constexpr std::chrono::milliseconds slowMachine = std::chrono::seconds(30);

// A port nothing listens on now, so two programs on one machine do not meet on the default one.
quint16 freePort()
{
    // Listening on port 0 lets the system choose a free port. The probe closes on return, which it
    // must do before a service can listen there.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Sharing on, at the port given, in the home of the moment; the services as the program starts them.
std::shared_ptr<NearbyServices> startSharing(quint16 port)
{
    // Both settings are written before start, so the services find sharing on and the port chosen
    // from the beginning.
    VeskKitCore::Defaults::setBool(true, VeskKitCore::Defaults::Key(QStringLiteral("Enable Multipeer")));
    VeskKitCore::Defaults::setInteger(port, VeskKitCore::Defaults::Key(QStringLiteral("Nearby Port")));
    auto services = NearbyServices::start({}, std::make_unique<Nearby::MemorySecretStore>());
    // The manager is created only after start has returned. If it never comes, the caller gets
    // null and is expected to assert on it.
    if (!TestSupport::processEventsUntil([&] { return services->manager() != nullptr; }, slowMachine))
        return nullptr;
    return services;
}

QMessageBox* shownBox()
{
    // A message box is a window of its own even when it has a parent, so it is listed here. The
    // visibility check passes over boxes that are closed but not yet deleted.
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
    // The two arguments fill the message in order and must come out as "3 of 10" in the box's
    // informative text.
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
    // QMessageBox guesses the format by default and would show "<b>Study</b>" as a bold word
    // instead of the characters the device sent.
    EXPECT_EQ(box->textFormat(), Qt::PlainText) << "a device's name is never markup";
    EXPECT_TRUE(box->text().contains(QStringLiteral("<b>Study</b>")));
    EXPECT_TRUE(box->informativeText().contains(QStringLiteral("3 of 10")));
    EXPECT_TRUE(box->informativeText().contains(QStringLiteral("123 456")));
    // The whole button text is compared, so the device's name must have been put into the title
    // with its angle brackets intact.
    QAbstractButton* trust = buttonTitled(box, QStringLiteral("Trust <b>Study</b>"));
    ASSERT_TRUE(trust);
    trust->click();
    // No event loop runs between these lines, so deletions put off with deleteLater are carried
    // out here by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Exactly one entry: closing the box after the press must not run the cancel or primary action
    // as well.
    EXPECT_EQ(pressed, std::vector<QString>{QStringLiteral("trust")});
    EXPECT_FALSE(shownBox());
}

TEST(MessageBoxPromptsTest, ADismissedQuestionClosesWithoutAnAnswer)
{
    // Without a function that supplies a window the question must still appear, as a box of its
    // own.
    MessageBoxPrompts prompts({});
    bool answered = false;
    Multipeer::AlertDefinition alert;
    alert.title = QStringLiteral("Multipeer.Files.CancelImport.Title");
    alert.primaryActions = [&] { answered = true; };
    alert.cancelActions = [&] { answered = true; };
    prompts.present(alert);
    ASSERT_TRUE(shownBox());
    // The question is found by its title key, the same string it was presented with.
    prompts.dismiss(QStringLiteral("Multipeer.Files.CancelImport.Title"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(shownBox());
    EXPECT_FALSE(answered);
}

// A store that counts how often the Secret Service would be asked.
class CountingSecretStore final : public Nearby::SecretStore {
public:
    // The counter belongs to the test and is held by reference, so it must outlive the store. The
    // tests declare it before the services that own the store.
    explicit CountingSecretStore(int& reads, bool unavailable) : reads_(reads) { store_.setUnavailable(unavailable); }
    void read(const QString& key, std::function<void(Nearby::SecretRead)> done) override
    {
        // Counted before the call is passed on, so a read that fails because the store is
        // unavailable counts too. Writes and removals are passed on uncounted.
        ++reads_;
        store_.read(key, std::move(done));
    }
    void write(const QString& key, const QByteArray& secret, std::function<void(std::optional<Nearby::SecretStoreError>)> done) override
    {
        store_.write(key, secret, std::move(done));
    }
    void remove(const QString& key, std::function<void(std::optional<Nearby::SecretStoreError>)> done) override
    {
        store_.remove(key, std::move(done));
    }

private:
    int& reads_;
    Nearby::MemorySecretStore store_;
};

const VeskKitCore::Defaults::Key& sharing()
{
    static const VeskKitCore::Defaults::Key key(QStringLiteral("Enable Multipeer"));
    return key;
}

TEST(NearbyServicesTest, WithoutASecretServiceNearbySharingStaysOffAndSaysSoOnceASession)
{
    TestSupport::TemporaryHome home;
    VeskKitCore::Defaults::setBool(true, sharing());
    TestSupport::HeardNotices heard;
    // A reference to the live list, so notices that come later show up in its size at the end.
    const std::vector<Notice>& told = heard.all();
    int reads = 0;
    const auto services = NearbyServices::start({}, std::make_unique<CountingSecretStore>(reads, true));
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !told.empty(); }));
    EXPECT_EQ(told.front().kind, Notice::Kind::requestRefused);
    EXPECT_TRUE(told.front().detail.contains(QStringLiteral("Secret Service")));
    EXPECT_FALSE(services->manager());
    // Turned off and on again in the same session: the keyring is not asked again, nothing more is said.
    const int asked = reads;
    VeskKitCore::Defaults::setBool(false, sharing());
    VeskKitCore::Defaults::setBool(true, sharing());
    // Nothing is expected to happen, so there is no condition to wait for: the events run for a
    // fixed time before the counts are compared.
    TestSupport::processEventsFor(std::chrono::milliseconds(100));
    // Compared with the count taken earlier, since the test does not fix how many reads the first
    // attempt makes.
    EXPECT_EQ(reads, asked);
    EXPECT_EQ(told.size(), 1u);
}

TEST(NearbyServicesTest, WhileSharingIsOffTheSecretServiceIsNotTouchedUntilItIsTurnedOn)
{
    TestSupport::TemporaryHome home;
    VeskKitCore::Defaults::setBool(false, sharing());
    int reads = 0;
    const auto services = NearbyServices::start({}, std::make_unique<CountingSecretStore>(reads, false));
    TestSupport::processEventsFor(std::chrono::milliseconds(100));
    // Not one read may happen while sharing is off, even though this store would answer.
    EXPECT_EQ(reads, 0);
    EXPECT_FALSE(services->manager());

    VeskKitCore::Defaults::setBool(true, sharing());
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return services->manager() != nullptr; }));
    // Turning sharing on must reach the store at least once; the exact number is left open.
    EXPECT_GE(reads, 1);
    // This home has had no port written to it, so the value is the default one.
    EXPECT_EQ(NearbyServices::port(), 4243);
    // The identifier announced is kept, so manifests and later launches name this device alike.
    const std::optional<QString> kept = VeskKitCore::Defaults::stringFor(SharedContainerDefaults::sharingIdentifier());
    ASSERT_TRUE(kept);
    // The manifest must give the very identifier that was stored, not one made anew for each call.
    EXPECT_EQ(LocalLibraryManifest::sharingIdentifier(), *kept);
    VeskKitCore::Defaults::setBool(false, sharing());
}

TEST(NearbyServicesTest, ADeviceGetsOnlySongFilesOfTheLibraryFolderHoweverItNamesThem)
{
    TestSupport::TemporaryHome home;
    const std::optional<QString> library = ImportPaths::libraryFolder();
    ASSERT_TRUE(library);
    const auto make = [](const QString& path) {
        // QFile does not create missing folders, so the path's folder is made first. A failed
        // ASSERT inside this lambda leaves only the lambda, not the test.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("song");
    };
    const QString song = *library + QStringLiteral("/Artists/Ada/01 North Wind.mp3");
    // This file lies beside the library folder, just where a request going one level up with ".."
    // would land, so the refusals below are not simply for a missing file.
    const QString outside = QFileInfo(*library).absolutePath() + QStringLiteral("/private.mp3");
    // A file in the staging folder for received files exists as well, yet it must not be handed
    // out.
    const QString staged = ImportPaths::stagingFolder(*library, ImportPaths::receivedName) + QStringLiteral("/x.mp3");
    make(song);
    make(outside);
    make(staged);
    // An empty file means that the request must be refused.
    struct Case {
        QString url;
        std::optional<QString> file;
    };
    // The first two cases name the same song, by its real path and by its place under
    // /Tolva/Documents: "Artists/Ada/01%20North%20Wind.mp3" is decoded and looked up in the
    // library folder. The other five must give nothing. "%2E%2E" is ".." in percent encoding, so a
    // check made only on the undecoded text would miss it. The last one names a place inside the
    // library where no file exists.
    const Case cases[] = {
        {QUrl::fromLocalFile(song).toString(), song},
        // A subscription's request: the song's place in the library.
        {QStringLiteral("file:///Tolva/Documents/Artists/Ada/01%20North%20Wind.mp3"), song},
        {QStringLiteral("file:///Tolva/Documents/../private.mp3"), std::nullopt},
        {QStringLiteral("file:///Tolva/Documents/%2E%2E/private.mp3"), std::nullopt},
        {QUrl::fromLocalFile(outside).toString(), std::nullopt},
        {QUrl::fromLocalFile(staged).toString(), std::nullopt},
        {QStringLiteral("file:///Tolva/Documents/Artists/Ada/missing.mp3"), std::nullopt},
    };
    for (const Case& each : cases) {
        const std::optional<QString> found = NearbyServices::songFile(QUrl(each.url));
        EXPECT_EQ(found.has_value(), each.file.has_value()) << each.url.toStdString();
        if (found && each.file) {
            // Canonical paths are compared because the same file may be reached by different
            // spellings, for instance through a symbolic link to the temporary folder.
            EXPECT_EQ(QFileInfo(*found).canonicalFilePath(), QFileInfo(*each.file).canonicalFilePath());
        }
    }
}

// The other program: this test program started again with only this test, in a home of its own, which runs
// only when the parent's test has set the port.
TEST(DISABLED_NearbyServicesChild, SharesUntilStopped)
{
    const QByteArray port = qgetenv(childPortVariable);
    // An ordinary run that includes disabled tests has no port set and skips here, so it does not
    // sit through the wait below.
    if (port.isEmpty())
        GTEST_SKIP();
    TestSupport::TemporaryHome home;
    const auto services = startSharing(port.toUShort());
    ASSERT_TRUE(services);
    std::printf("child-sharing\n");
    // Output to a pipe is held back in a buffer, so without the flush the parent could wait in
    // vain for this line.
    std::fflush(stdout);
    // The condition is never true: this only keeps the event loop turning so that sharing goes on.
    // The two minutes bound the child's life if nothing stops it sooner.
    TestSupport::processEventsUntil([] { return false; }, std::chrono::minutes(2));
}

TEST(NearbyServicesTest, TwoProgramsServicesKeepTheirSessionOpenOnceConnected)
{
    // The parent picks the child's port, so it knows where to connect without having to be told.
    const quint16 childPort = freePort();
    // The filter selects the child's test, and the second flag is needed because a DISABLED_ test
    // does not run otherwise. The offscreen platform lets the child run without a display.
    TestSupport::RunningProgram child(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=DISABLED_NearbyServicesChild.*"), QStringLiteral("--gtest_also_run_disabled_tests")},
        {QStringLiteral("%1=%2").arg(QString::fromLatin1(childPortVariable)).arg(childPort), QStringLiteral("QT_QPA_PLATFORM=offscreen")});
    ASSERT_TRUE(child.isRunning());
    QString line;
    // The test framework prints lines of its own first, so up to 200 lines are read until the
    // marker appears.
    for (int i = 0; i < 200 && line != QStringLiteral("child-sharing"); ++i)
        line = child.readLine(30000);
    ASSERT_EQ(line, QStringLiteral("child-sharing")) << child.takeOutput().toStdString();

    TestSupport::TemporaryHome home;
    const auto services = startSharing(freePort());
    ASSERT_TRUE(services);
    int listChanges = 0;
    // The connection ends with this object. It is declared after listChanges and the services, so
    // it goes before the counter that its lambda writes to.
    QObject counter;
    QObject::connect(&services->events(), &Multipeer::NearbyEvents::peerListChanged, &counter, [&] { ++listChanges; });
    // The address is given directly, so the test does not depend on the two programs discovering
    // each other on the network.
    services->manager()->addPeer({QStringLiteral("127.0.0.1"), childPort});
    const auto listed = [&] { return services->manager()->discoveredPeers().size() == 1; };
    ASSERT_TRUE(TestSupport::processEventsUntil(listed, slowMachine)) << "the other program's session never said who it is";
    // Well past the moment a session given no opening time was dropped, it is still there and unchanged.
    TestSupport::processEventsFor(std::chrono::milliseconds(500));
    EXPECT_TRUE(listed());
    // A session that was dropped and opened again could also end with one peer listed, but the
    // list would have changed more than once.
    EXPECT_EQ(listChanges, 1);
}

} // namespace
