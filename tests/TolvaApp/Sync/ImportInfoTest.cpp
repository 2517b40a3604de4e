// The ways-to-add-music sheet: its rows, their buttons, and the file server's switch and address.
#include "Tolva/Sync/ImportInfoList.h"
#include "Tolva/Sync/ImportInfoViewController.h"

#include "TolvaCore/Nearby/FileServer/FileServerSettings.h"
#include "TolvaCore/Nearby/FileServer/FileServerSwitch.h"
#include "TolvaUI/Controls/HighlightEffectButton.h"

#include "Support/EventLoop.h"
#include "Support/TemporaryHome.h"
#include "TolvaCore/Nearby/HttpExchange.h"
#include "TolvaCore/Shell/MenuCommandPrinting.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

namespace ImportInfoTests {

using namespace Tolva;

// Listening on port 0 lets the system pick an unused port. The probe closes when it goes out of
// scope, which leaves the number free for the server under test. Nothing reserves it in between,
// so use it soon.
quint16 freePort()
{
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::AnyIPv4, 0));
    return probe.serverPort();
}

// Presses near the left edge at half height, because a check box reacts on its indicator and
// label, and the centre of a widely stretched one can miss both.
void click(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(8, widget->height() / 2));
}

TEST(ImportInfoTest, TheButtonsDoWhatTheirRowsExplain)
{
    std::vector<MenuCommand> performed;
    ImportInfoViewController::Actions actions;
    // Captures `performed` by reference, so the list is declared before the sheet and outlives it.
    actions.perform = [&](MenuCommand command) { performed.push_back(command); };
    actions.musicFolderName = [] { return QStringLiteral("Music Here"); };
    ImportInfoViewController sheet(std::move(actions));
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    ImportInfoList* list = sheet.list();
    EXPECT_EQ(sheet.width(), ImportInfoViewController::sheetWidth);
    EXPECT_TRUE(list->musicFolderItem()->paragraph().contains(QStringLiteral("Music Here")));
    // The system music library does not exist here: its row says so and offers nothing.
    EXPECT_FALSE(list->musicAppImportItem()->hasButton());
    EXPECT_TRUE(list->musicAppImportItem()->paragraph().contains(QStringLiteral("unavailable on this platform")));

    // One button, the command it must send, and whether the sheet goes away after the click.
    struct Case {
        HighlightEffectButton* button;
        MenuCommand command;
        bool closesSheet;
    };
    const std::vector<Case> cases = {
        {list->filesItem()->button(), MenuCommand::importMusic, false},
        {list->filesItem()->button2(), MenuCommand::importFolder, false},
        {list->remoteFolderItem()->button(), MenuCommand::addRemoteFolder, true},
        {list->restoreItem()->button(), MenuCommand::restoreFromDevice, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.command));
        // Shown again on each round because a case that closes the sheet leaves it hidden for the
        // next one.
        sheet.show();
        performed.clear();
        ASSERT_TRUE(c.button->isVisibleTo(&sheet));
        c.button->click();
        // The list was cleared just before the click, so this also catches a button that sends its
        // command twice.
        EXPECT_EQ(performed, std::vector<MenuCommand>{c.command});
        EXPECT_EQ(sheet.isVisible(), !c.closesSheet);
    }
}

// Follows one server through off, on and off again. The sheet's widgets, the switch object and a
// real request to the port are compared at each stage, so a sheet that merely looks right does not
// pass.
TEST(ImportInfoTest, TheServerRunsOnlyWhileItsSwitchIsOnAndOnlyThenShowsItsAddress)
{
    TestSupport::TemporaryHome home;
    ASSERT_TRUE(QDir().mkpath(home.musicFolder() + "/Tolva"));
    const quint16 port = freePort();
    // The port is stored before the server is made, so the test knows in advance which number the
    // address must show and where to send its requests.
    VeskKitCore::Defaults::setInteger(port, FileServer::Settings::portKey());
    // The importer pointer is empty and locks to null; the test sends nothing but GET requests for
    // the root page.
    auto server = std::make_shared<FileServer::FileServerSwitch>(std::weak_ptr<LocalFileImporter>());
    server->observe();

    ImportInfoViewController::Actions actions;
    actions.fileServer = server;
    ImportInfoViewController sheet(std::move(actions));
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    InfoItemView* row = sheet.list()->serverItem();
    // Off by default: no address anywhere, nothing to copy.
    EXPECT_FALSE(sheet.serverSwitch()->isChecked());
    EXPECT_FALSE(server->isOn());
    EXPECT_FALSE(sheet.shownAddress());
    EXPECT_FALSE(sheet.serverAddress()->isVisible());
    EXPECT_FALSE(sheet.serverWarning()->isVisible());
    EXPECT_FALSE(row->hasButton());

    click(sheet.serverSwitch());
    // Waits for both conditions because the next lines read the running server's token and the
    // address label, and either may lag behind the click.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return server->isOn() && sheet.shownAddress().has_value(); }));
    // Copied now because the last request needs the token after the server has stopped.
    const QString token = server->running()->token;
    const QString address = sheet.serverAddress()->text();
    EXPECT_TRUE(sheet.serverSwitch()->isChecked());
    // With port 8080 and token `abc` the text must end in `:8080/abc/`. The host part is left open
    // since it depends on the machine.
    EXPECT_TRUE(address.endsWith(QStringLiteral(":%1/%2/").arg(port).arg(token))) << address.toStdString();
    EXPECT_TRUE(sheet.serverAddress()->isVisible());
    EXPECT_TRUE(sheet.serverAddress()->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(sheet.serverWarning()->isVisible());
    EXPECT_TRUE(row->hasButton());
    // The address shown is one the server answers.
    EXPECT_EQ(TestSupport::exchange(port, "GET /" + token.toUtf8() + "/ HTTP/1.1\r\n\r\n").status, 200);
    // Cleared first so that the text found afterwards can come from nothing but the button.
    QGuiApplication::clipboard()->clear();
    row->button()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), address);

    click(sheet.serverSwitch());
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !server->isOn(); }));
    EXPECT_FALSE(sheet.serverSwitch()->isChecked());
    EXPECT_FALSE(sheet.shownAddress());
    EXPECT_FALSE(sheet.serverAddress()->isVisible());
    EXPECT_FALSE(sheet.serverWarning()->isVisible());
    EXPECT_FALSE(row->hasButton());
    // The same request that got 200 while the switch was on must now come back with status 0.
    EXPECT_EQ(TestSupport::exchange(port, "GET /" + token.toUtf8() + "/ HTTP/1.1\r\n\r\n").status, 0);
}

TEST(ImportInfoTest, WithoutAServerTheSwitchIsOffAndCannotBeTurned)
{
    // Empty actions carry no file server, so the switch has nothing to turn.
    ImportInfoViewController sheet({});
    EXPECT_FALSE(sheet.serverSwitch()->isEnabled());
    EXPECT_FALSE(sheet.serverSwitch()->isChecked());
    EXPECT_FALSE(sheet.shownAddress());
}

// Counts how often each row was coloured instead of comparing looks, since a needless second pass
// would leave the same colours and go unnoticed.
TEST(ImportInfoTest, TheListThemeRecoloursSixRowsAndTheSameThemeChangesNothing)
{
    ImportInfoList list;
    const std::vector<InfoItemView*> following = {list.shareItem(),       list.filesItem(),        list.airdropItem(),
                                                  list.musicFolderItem(), list.remoteFolderItem(), list.restoreItem()};
    // These three rows keep out of the list theme, so their counts must stay exactly as they were.
    const std::vector<InfoItemView*> own = {list.finderItem(), list.musicAppImportItem(), list.serverItem()};
    const auto colourings = [](const std::vector<InfoItemView*>& rows) {
        std::vector<int> counts;
        for (const InfoItemView* row : rows)
            counts.push_back(row->colourings());
        return counts;
    };
    // Building the list may already have coloured the rows, so the checks are relative to the
    // count at this point.
    const std::vector<int> before = colourings(following);
    const std::vector<int> ownBefore = colourings(own);
    list.setListTheme(Theme::BuiltIn::darkGray());
    for (std::size_t i = 0; i < following.size(); ++i) {
        // Exactly one more pass: a row that stood at 2 must now stand at 3, and the title colour
        // below shows that the pass used the new theme.
        EXPECT_EQ(following[i]->colourings(), before[i] + 1) << following[i]->objectName().toStdString();
        EXPECT_EQ(following[i]->titleLabel()->palette().color(QPalette::WindowText), Theme::BuiltIn::darkGray().colors.text.primary);
    }
    EXPECT_EQ(colourings(own), ownBefore);
    // Setting the theme already in place must be recognised: the row from 2 to 3 stays at 3 and
    // does not reach 4.
    list.setListTheme(Theme::BuiltIn::darkGray());
    for (std::size_t i = 0; i < following.size(); ++i)
        EXPECT_EQ(following[i]->colourings(), before[i] + 1) << "the same theme again";

    // A row's own switches: no button area, no divider; a cleared paragraph is empty.
    InfoItemView row;
    EXPECT_TRUE(row.hasDivider());
    EXPECT_FALSE(row.hasButton());
    row.setHasDivider(false);
    row.setParagraph(QString());
    // Asks for `isHidden` because the row is never shown: `isVisible` would be false for the
    // divider whatever the setting.
    EXPECT_TRUE(row.divider()->isHidden());
    EXPECT_TRUE(row.paragraph().isEmpty());
}

} // namespace ImportInfoTests
