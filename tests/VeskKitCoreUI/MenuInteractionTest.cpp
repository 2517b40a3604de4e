// Context menus open only with a fetched menu; the preview sits above it and choosing it commits.
#include "VeskKitCoreUI/MenuInteraction.h"

#include "VeskKitCore/Graphics/MenuItem.h"

#include "Support/EventLoop.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QWidgetAction>

#include <gtest/gtest.h>

using namespace VeskKitCore;

namespace {

// Opens menus through a MenuInteraction attached to a widget, by direct call, context menu event
// or button click. Each opening asks the fetcher for a menu, and currentMenu() reports the one
// that is up until it has closed. Sent events and clicks are handled before the call returns,
// whereas the end of a menu is awaited through the event loop.
std::shared_ptr<Menu> oneItemMenu()
{
    return Menu::make(QStringLiteral("Song"), {MenuItem::make(QStringLiteral("Play"), QIcon(), {})});
}

} // namespace

TEST(MenuInteraction, NoFetcherOrAFetcherAnsweringNoneOpensNoMenu)
{
    QWidget view;
    auto* interaction = new MenuInteraction(&view);
    EXPECT_EQ(interaction->openMenu(QPoint(0, 0)), nullptr);
    int asked = 0;
    interaction->menuFetcher = [&asked](MenuFetchingInteraction&) {
        ++asked;
        return std::shared_ptr<Menu>();
    };
    EXPECT_EQ(interaction->openMenu(QPoint(0, 0)), nullptr);
    EXPECT_EQ(interaction->currentMenu(), nullptr);
    // The first attempt had no fetcher to ask, so only the second one counts.
    EXPECT_EQ(asked, 1);
}

TEST(MenuInteraction, AContextMenuRequestOpensTheFetchedMenu)
{
    QWidget view;
    view.resize(100, 100);
    view.show();
    MenuFetchingInteraction* askedBy = nullptr;
    auto* interaction = new MenuInteraction(&view, [&askedBy](MenuFetchingInteraction& asking) {
        askedBy = &asking;
        return oneItemMenu();
    });
    // The event carries the point both in the view's coordinates and on the screen, as a real
    // right click would.
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(10, 10), view.mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(&view, &request);
    QMenu* open = interaction->currentMenu();
    ASSERT_NE(open, nullptr);
    // The fetcher is handed the interaction itself, so one fetcher can tell which view is asking.
    EXPECT_EQ(askedBy, interaction);
    EXPECT_TRUE(open->isVisible());
    ASSERT_EQ(open->actions().size(), 1);
    EXPECT_EQ(open->actions()[0]->text(), "Play");
    open->close();
    // currentMenu() may clear only after close() has returned, so the test processes events until
    // it does.
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return interaction->currentMenu() == nullptr; }));
}

TEST(MenuInteraction, ThePreviewSitsAboveTheMenuAndChoosingItCommits)
{
    QWidget view;
    view.show();
    auto* interaction = new MenuInteraction(&view, [](MenuFetchingInteraction&) { return oneItemMenu(); });
    int commits = 0;
    // The provider makes a new widget for each call and keeps no pointer to it; the test reaches
    // it later through the action's defaultWidget().
    interaction->previewProvider = [](MenuFetchingInteraction&) -> QWidget* { return new QLabel(QStringLiteral("Preview")); };
    interaction->commitHandler = [&commits](MenuFetchingInteraction&) { ++commits; };
    QMenu* open = interaction->openMenu(view.mapToGlobal(QPoint(0, 0)));
    ASSERT_NE(open, nullptr);
    // A preview takes two extra entries, itself at 0 and a separator at 1, which moves Play to 2.
    // A missing or ordinary first action makes the cast null and stops the test here.
    auto* previewAction = qobject_cast<QWidgetAction*>(open->actions().value(0));
    ASSERT_NE(previewAction, nullptr);
    EXPECT_TRUE(open->actions().value(1)->isSeparator());
    EXPECT_EQ(open->actions().value(2)->text(), "Play");

    QWidget* preview = previewAction->defaultWidget();
    // A left-button release inside the preview is enough to commit; no press is sent before it.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), preview->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(preview, &release);
    EXPECT_EQ(commits, 1);
    // Committing also closes the menu, without the test calling close().
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return interaction->currentMenu() == nullptr; }));
}

TEST(MenuInteraction, AButtonCanOpenItsMenuOnClick)
{
    QPushButton button(QStringLiteral("More"));
    button.show();
    auto* interaction = new MenuInteraction(&button, [](MenuFetchingInteraction&) { return oneItemMenu(); });
    button.click();
    // A click opens nothing by default, even with a fetcher in place; the button has to opt in.
    EXPECT_EQ(interaction->currentMenu(), nullptr);
    interaction->setShowsMenuAsPrimaryAction(true);
    button.click();
    // click() has returned with the menu still up, so opening must not block in a nested event
    // loop.
    ASSERT_NE(interaction->currentMenu(), nullptr);
    interaction->currentMenu()->close();
}
