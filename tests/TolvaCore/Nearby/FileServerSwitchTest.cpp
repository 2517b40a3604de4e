// The browser file server runs only while the user has it on, and the File menu shows its switch and address.
#include "TolvaCore/Nearby/FileServer/FileServerSettings.h"
#include "TolvaCore/Nearby/FileServer/FileServerSwitch.h"
#include "TolvaCore/Shell/MenuModel.h"
#include "TolvaModel/Defaults/DefaultsKeys.h"

#include "HttpExchange.h"
#include "Support/EventLoop.h"
#include "Support/TemporaryHome.h"


#include <gtest/gtest.h>

#include <QDir>
#include <QTcpServer>

using namespace Tolva;
using namespace Tolva::FileServer;
using VeskKitCore::Defaults;

namespace {

// Drives a FileServerSwitch through stored settings and real requests to its port, then checks the
// File menu built from plain state. The first test writes a port and a stale enabled flag, starts
// observing, and flips the setting on, off and on again, letting the event loop run after each
// flip because the switch reacts later than the call. It compares the tokens of two runs and
// uploads one file on the way. The menu test needs no server: it fills a MenuState by hand and
// looks items up by command.
quint16 freePort()
{
    QTcpServer probe;
    // Port 0 lets the system pick a free port. The probe closes when the function returns, which
    // frees the number for the server under test.
    EXPECT_TRUE(probe.listen(QHostAddress::AnyIPv4, 0));
    return probe.serverPort();
}

QByteArray upload(const QString& token)
{
    const QByteArray body = "--b\r\nContent-Disposition: form-data; name=\"files\"; filename=\"up.mp3\"\r\n\r\nup bytes\r\n--b--\r\n";
    // Content-Length is taken from the body itself, so the two cannot drift apart when the body is
    // edited.
    return "POST /" + token.toUtf8() + "/upload HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=b\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

TEST(FileServerSwitchTest, RunsOnlyWhileTheUserHasItOn)
{
    TestSupport::TemporaryHome home;
    const QString library = home.musicFolder() + "/Tolva";
    ASSERT_TRUE(QDir().mkpath(library));
    const quint16 port = freePort();
    // The port is stored before observe() so that the test knows where to send its requests.
    Defaults::setInteger(port, Settings::portKey());
    // Left on by an earlier launch: a launch still begins with the server off.
    Defaults::setBool(true, Settings::enabledKey());

    int changes = 0;
    // The weak pointer is empty, so the switch has no importer to reach; the upload below is still
    // expected in the received folder.
    auto fileServer = std::make_shared<FileServerSwitch>(std::weak_ptr<LocalFileImporter>());
    QObject::connect(&fileServer->events(), &FileServerEvents::runChanged, [&] { ++changes; });
    fileServer->observe();
    // A server started by the stale flag would need time to come up, so events run before the
    // checks that it is off.
    TestSupport::processEventsFor(std::chrono::milliseconds(50));
    EXPECT_FALSE(Defaults::boolFor(Settings::enabledKey()));
    EXPECT_FALSE(fileServer->isOn());
    // Status 0 means that no HTTP answer came at all, unlike a 404 from a running server.
    EXPECT_EQ(TestSupport::exchange(port, "GET / HTTP/1.1\r\n\r\n").status, 0);

    // setEnabled is static and knows nothing of this instance; the observing switch picks the
    // change up while events run.
    FileServerSwitch::setEnabled(true);
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return fileServer->isOn(); }));
    EXPECT_EQ(changes, 1);
    // A copy, because the first run's token is still needed after that run has ended.
    const HttpFileServer::Running first = *fileServer->running();
    EXPECT_EQ(first.port, port);
    // There may be no address to show, so its form is checked only when there is one.
    if (fileServer->address()) {
        EXPECT_TRUE(fileServer->address()->toString().endsWith(QString::number(port) + "/" + first.token + "/"));
    }

    // The pages follow the theme's tint.
    Defaults::setColor(QColor(0x12, 0xab, 0xef), DefaultsKey::tintColor());
    ASSERT_TRUE(TestSupport::processEventsUntil(
        [&] { return TestSupport::exchange(port, "GET /" + first.token.toUtf8() + "/ HTTP/1.1\r\n\r\n").body.contains("#12ABEF"); }));

    const TestSupport::Response answer = TestSupport::exchange(port, upload(first.token));
    EXPECT_EQ(answer.status, 200);
    EXPECT_TRUE(answer.body.contains("<li>up.mp3</li>"));
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return QFile::exists(library + "/.tolva-received/up.mp3"); }));

    FileServerSwitch::setEnabled(false);
    // One change for the start and one for the stop make two.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !fileServer->isOn() && changes == 2; }));
    // The port may go quiet a little after isOn() turns false, so this polls instead of asking
    // once.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return TestSupport::exchange(port, "GET / HTTP/1.1\r\n\r\n").status == 0; }));

    FileServerSwitch::setEnabled(true);
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return fileServer->isOn(); }));
    EXPECT_NE(fileServer->running()->token, first.token);
    // The port is the same in both runs, so a 404 shows a live server refusing the old token,
    // where a stopped one would give 0.
    EXPECT_EQ(TestSupport::exchange(port, "GET /" + first.token.toUtf8() + "/ HTTP/1.1\r\n\r\n").status, 404);
    FileServerSwitch::setEnabled(false);
    TestSupport::processEventsUntil([&] { return !fileServer->isOn(); });
}

TEST(FileServerMenuTest, TheFileMenuCarriesTheSwitchAndTheAddressWhileOn)
{
    // Returns a copy because the menu bar is a temporary that ends with the loop. Without a file
    // menu the result has no groups, and find then gives null.
    const auto fileMenu = [](const MenuModel::MenuState& state) {
        for (const MenuModel::Menu& menu : MenuModel::buildMenuBar(state)) {
            if (menu.identifier == "file")
                return menu;
        }
        return MenuModel::Menu{};
    };
    // The pointer leads into the menu passed in, so that menu must outlive its use; this is why
    // offMenu and onMenu are named variables.
    const auto find = [](const MenuModel::Menu& menu, MenuCommand command) -> const MenuModel::Item* {
        for (const MenuModel::Group& group : menu.groups)
            for (const MenuModel::Item& item : group.items)
                if (item.command == command)
                    return &item;
        return nullptr;
    };
    MenuModel::MenuState off;
    const MenuModel::Menu offMenu = fileMenu(off);
    ASSERT_TRUE(find(offMenu, MenuCommand::toggleFileServer));
    EXPECT_EQ(find(offMenu, MenuCommand::toggleFileServer)->checked, false);
    EXPECT_FALSE(find(offMenu, MenuCommand::copyFileServerAddress));

    MenuModel::MenuState on;
    on.fileServerOn = true;
    on.fileServerAddress = "http://192.168.1.5:4242/abc/";
    const MenuModel::Menu onMenu = fileMenu(on);
    EXPECT_EQ(find(onMenu, MenuCommand::toggleFileServer)->checked, true);
    ASSERT_TRUE(find(onMenu, MenuCommand::copyFileServerAddress));
    EXPECT_EQ(find(onMenu, MenuCommand::copyFileServerAddress)->title.argument, on.fileServerAddress);

    // The server is still on here, but without an address there is nothing to copy, so the item
    // must go.
    on.fileServerAddress.clear();
    EXPECT_FALSE(find(fileMenu(on), MenuCommand::copyFileServerAddress));
}

} // namespace
