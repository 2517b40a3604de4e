// The tray menu: its entries from the program's state, its defaults, and no tray without a host.
#include "TolvaAppKitBridge/TrayMenu.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

namespace TrayMenuTesting {
namespace {

using TolvaBridge::TrayMenu;

// Gives TrayMenu a description whose state provider answers with a fixed map, then reads the menu
// back as lines of text. The provider supplies the song lines and the play title, while the
// description itself holds the transport titles and handlers. Filling a plain QMenu needs no tray
// host, so only the last test depends on the desktop.
QVariantMap describe(QVariantMap state, QVariantMap extra = {})
{
    extra.insert("stateProvider", QVariant::fromValue(Tolva::BridgeStateProvider{[state] { return state; }}));
    return extra;
}

// A separator becomes "-" and a disabled entry gains " (off)", so one list comparison covers
// order, text and enabled state.
QStringList entries(const TrayMenu& tray)
{
    QMenu menu;
    tray.fill(menu);
    QStringList shown;
    for (QAction* action : menu.actions())
        shown << (action->isSeparator() ? QStringLiteral("-") : action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)")));
    return shown;
}

TEST(TrayMenuTest, EntriesFollowTheState)
{
    struct Case {
        const char* what;
        QVariantMap state;
        QStringList expected;
    };
    const QStringList transport{"Previous", "Next", "-", "Shuffle All", "Search"};
    // An empty title drops its own line but keeps the artist, and hasSong false hides a title that
    // is present. The number 3 is not turned into text, so the default "Play" stands.
    const Case cases[] = {
        {"a song", {{"hasSong", true}, {"songTitle", "Song"}, {"artistName", "Ana"}, {"playPauseTitle", "Pause"}},
         QStringList{"Song (off)", "Ana (off)", "Pause"} + transport},
        {"no title", {{"hasSong", true}, {"songTitle", ""}, {"artistName", "Ana"}}, QStringList{"Ana (off)", "Play"} + transport},
        {"no song", {{"hasSong", false}, {"songTitle", "Song"}}, QStringList{"Play"} + transport},
        {"a title that is no text", {{"playPauseTitle", 3}}, QStringList{"Play"} + transport},
    };
    for (const Case& test : cases) {
        const auto tray = TrayMenu::fromDescription(describe(test.state));
        ASSERT_TRUE(tray) << test.what;
        EXPECT_EQ(entries(*tray), test.expected) << test.what;
    }
}

TEST(TrayMenuTest, TitlesAndHandlersComeFromTheDescription)
{
    int next = 0;
    const auto tray = TrayMenu::fromDescription(describe(
        {}, {{"nextTitle", "Weiter"}, {"previousTitle", 4}, {"nextHandler", QVariant::fromValue(Tolva::BridgeAction{[&] { ++next; }})},
             {"previousHandler", QVariant::fromValue(Tolva::BridgeStateProvider{[] { return QVariantMap(); }})}}));
    ASSERT_TRUE(tray);
    QMenu menu;
    tray->fill(menu);
    // With an empty state the play entry is at index 0, which puts Previous at 1 and Next at 2.
    // The title 4 is no text, so the default stays.
    EXPECT_EQ(menu.actions().at(1)->text(), "Previous");
    EXPECT_EQ(menu.actions().at(2)->text(), "Weiter");
    menu.actions().at(1)->trigger(); // a handler of another kind counts as none
    menu.actions().at(2)->trigger();
    EXPECT_EQ(next, 1);
    // Without a state provider of the right type there is no tray at all, whatever else the
    // description holds.
    EXPECT_FALSE(TrayMenu::fromDescription({{"nextTitle", "x"}}));
    EXPECT_FALSE(TrayMenu::fromDescription({{"stateProvider", QVariant::fromValue(Tolva::BridgeAction{[] {}})}}));
}

TEST(TrayMenuTest, WithoutATrayHostThereIsNoIcon)
{
    const auto tray = TrayMenu::fromDescription(describe({}));
    ASSERT_TRUE(tray);
    // Compared with Qt's own answer, so the test holds on machines with and without a tray.
    EXPECT_EQ(tray->install(), QSystemTrayIcon::isSystemTrayAvailable());
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        EXPECT_FALSE(tray->icon());
    }
}

} // namespace
} // namespace TrayMenuTesting
