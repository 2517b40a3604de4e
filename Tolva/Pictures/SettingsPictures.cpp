/*
 * Opens the settings and help windows one after another with sample data passed in as callbacks,
 * and gives each to save under its own file name. Most of them live in a block of their own, so
 * one is destroyed before the next is made. They are locals, so save has to be done with a widget
 * when it returns. The settings window is grabbed twice, before and after one of its rows is
 * activated.
 */
#include "Tolva/Pictures/SettingsPictures.h"

#include "Tolva/Help/AboutWindow.h"
#include "Tolva/Help/HelpWindow.h"
#include "Tolva/Help/WhatsNewView.h"
#include "Tolva/Settings/DiagnosticsView.h"
#include "Tolva/Settings/IconChooserScreen.h"
#include "Tolva/Settings/LibraryOrderingScreen.h"
#include "Tolva/Settings/SettingsPage.h"
#include "Tolva/Settings/SettingsRowsModel.h"
#include "Tolva/Settings/SettingsWindow.h"

#include "TolvaCore/Shell/SettingsTree.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QCoreApplication>
#include <QListView>

namespace Pictures {

using namespace Tolva;

void saveSettingsPictures(const QString& prefix, const std::function<void(QWidget*, const QString&)>& save)
{
    TOLVA_ASSERT_MAIN_THREAD();
    auto environment = std::make_shared<SettingsEnvironment>();
    environment->folderSources = [] {
        return std::vector<SettingsEnvironment::FolderSource>{{QStringLiteral("1"), QStringLiteral("Shared Music"), QDateTime::currentDateTime()}};
    };
    const PreferenceTree tree = SettingsTree::build(environment);
    // Just the section order screen is built here; for any other screen that is asked for, the
    // answer is null.
    const auto makeScreen = [](PreferenceNode::Screen screen, const QString&) -> QWidget* {
        return screen == PreferenceNode::Screen::sectionOrder ? new LibraryOrderingScreen : nullptr;
    };
    {
        SettingsWindow window(tree, makeScreen, [] { return LibraryFigures{1234, 210, 180, 12, 300000.0, 7'500'000'000}; },
                              nullptr);
        window.show();
        save(&window, prefix + QStringLiteral("settings.png"));
        SettingsPage* root = window.rootPage();
        // The row is found by its symbol, not by a fixed index, so rows added above it do no harm.
        // If none has that symbol, nothing is activated and the second picture shows the first
        // screen again.
        for (int row = 0; row < root->rows()->rowCount(); ++row)
            if (root->rows()->row(row).node->symbolName == QStringLiteral("play.circle.fill")) {
                root->activate(row);
                break;
            }
        save(&window, prefix + QStringLiteral("settings-player.png"));
    }
    {
        LibraryOrderingScreen screen;
        screen.resize(SettingsWindow::preferredWidth, 600);
        screen.show();
        save(&screen, prefix + QStringLiteral("settings-library-sections.png"));
    }
    // make may give back null, and then this picture is left out.
    if (std::unique_ptr<HelpWindow> help{HelpWindow::make(QStringLiteral("tips"), QStringLiteral("Tolva Guide"), [](const QUrl&) {})}) {
        help->show();
        save(help.get(), prefix + QStringLiteral("help-guide.png"));
    }
    AboutWindow about({});
    about.show();
    save(&about, prefix + QStringLiteral("about.png"));
    {
        IconChooserScreen icons({[] { return std::optional<QString>(QStringLiteral("AppIcon-Smooth-Blue")); }, {}});
        icons.resize(SettingsWindow::preferredWidth, 760);
        icons.show();
        save(&icons, prefix + QStringLiteral("settings-app-icon.png"));
    }
    {
        DiagnosticsView diagnostics({});
        diagnostics.show();
        save(&diagnostics, prefix + QStringLiteral("diagnostics.png"));
    }
    {
        WhatsNewView whatsNew;
        whatsNew.resize(420, 460);
        whatsNew.show();
        save(&whatsNew, prefix + QStringLiteral("whats-new.png"));
    }
}

} // namespace Pictures
