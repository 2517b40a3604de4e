// The Settings command opens the program's own settings window when no plug-in window is bound.
#include "Tolva/Shell/MenuActions.h"
#include "Tolva/Shell/WindowScenes.h"

#include "Support/TemporaryHome.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace SettingsMenuTesting {

using namespace Tolva;

TEST(SettingsMenuCommand, OpensTheProgramsSettingsWindowWhenNoPluginWindowIsBound)
{
    TestSupport::TemporaryHome home;
    WindowScenes windows;
    MenuActions::Services services;
    services.windows = &windows;
    MenuActions withoutWindow(services);
    EXPECT_FALSE(withoutWindow.answers(MenuCommand::openSettings));

    int made = 0;
    windows.setFactory(QStringLiteral("Settings"), [&made](const QVariantMap&) {
        ++made;
        return new QWidget;
    });
    MenuActions actions(services);
    EXPECT_TRUE(actions.answers(MenuCommand::openSettings));
    actions.perform(MenuCommand::openSettings);
    actions.perform(MenuCommand::openSettings);
    EXPECT_EQ(made, 1); // the second time brings the same window forward
    EXPECT_EQ(windows.windows(QStringLiteral("Settings")).size(), 1);
}

} // namespace SettingsMenuTesting
