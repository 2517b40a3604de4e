// Window helpers find the main and topmost windows, and present on top only over a window that exists.
#include "VeskKitCoreUI/WindowHelpers.h"

#include "Support/EventLoop.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

using namespace VeskKitCore;

namespace {

// Real top-level windows and window-modal dialogs are opened, and the helpers are asked which
// window is the main one and which is on top. Windows are held by unique_ptr and dialogs are
// children of their presenter, so both are gone when a test ends; the last test depends on that,
// since it needs an application with no visible window.
std::unique_ptr<QWidget> openWindow(const QString& configuration)
{
    auto window = std::make_unique<QWidget>();
    setConfigurationName(window.get(), configuration);
    window->show();
    return window;
}

QDialog* presentModal(QWidget* presenter)
{
    auto* dialog = new QDialog(presenter);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
    return dialog;
}

} // namespace

TEST(WindowHelpers, MainWindowIsTheOneOfTheDefaultConfigurationElseTheFirstOpenWindow)
{
    const auto settings = openWindow(QStringLiteral("Settings"));
    EXPECT_EQ(mainKeyWindow(), settings.get());

    const auto main = openWindow(mainWindowConfigurationName());
    const auto about = openWindow(QStringLiteral("About"));
    EXPECT_EQ(mainKeyWindow(), main.get());
    EXPECT_EQ(configurationName(main.get()), "Default Configuration");

    // A hidden window or a presented dialog is not a window of its own.
    main->hide();
    presentModal(about.get());
    // The default window is hidden and the dialog does not count, so the choice falls back to
    // Settings, opened before About.
    EXPECT_EQ(mainKeyWindow(), settings.get());
}

TEST(WindowHelpers, TopmostFollowsTheChainOfModalWindows)
{
    EXPECT_EQ(topmostViewController(nullptr), nullptr);
    const auto main = openWindow(mainWindowConfigurationName());
    EXPECT_EQ(topmostViewController(main.get()), main.get());
    QDialog* first = presentModal(main.get());
    QDialog* second = presentModal(first);
    auto* hidden = new QDialog(second);
    hidden->setWindowModality(Qt::WindowModal);
    // The third dialog is modal and a child of the second but was never shown, so the chain stops
    // before it.
    EXPECT_EQ(topmostViewController(main.get()), second);
}

TEST(WindowHelpers, PresentOnTopShowsLaterAboveTheTopmostWindow)
{
    const auto main = openWindow(mainWindowConfigurationName());
    QDialog* sheet = presentModal(main.get());
    QPointer<QWidget> alert = new QWidget;
    presentOnTop(alert);
    EXPECT_FALSE(alert->isVisible()); // never at once
    // The pointer is tested first because the widget may be deleted while events run.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return alert && alert->isVisible(); }));
    EXPECT_EQ(alert->parentWidget(), sheet);
    EXPECT_TRUE(alert->isWindow());
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_EQ(topmostViewController(main.get()), alert.data());
    alert->close();
    // Closing also deletes the alert, so the test does not delete it.
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return alert.isNull(); }));
}

TEST(WindowHelpers, PresentOnTopWithoutAnyWindowDropsTheWidget)
{
    // Any visible window could serve as presenter, and the alert would then be shown instead of
    // dropped.
    for (QWidget* widget : QApplication::topLevelWidgets())
        ASSERT_FALSE(widget->isVisible()) << "a window leaked from another test";
    QPointer<QWidget> alert = new QWidget;
    presentOnTop(alert);
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return alert.isNull(); }));
}
