/*
 * Puts the desktop plug-in's two windows on screen and grabs them without holding the plug-in's
 * own widgets. InspectorManager binds the plug-in, and its bridge carries named messages to it;
 * the windows are then looked for by object name among the application's top-level widgets.
 * Between a request and the lookup the event loop runs once, so that the window has had its chance
 * to appear. A window that is not found costs just its own picture.
 */
#include "Tolva/Pictures/PluginPictures.h"

#include "Tolva/Plugin/InspectorManager.h"

#include "TolvaCore/Shell/PreferenceResolver.h"
#include "TolvaCore/Shell/SettingsTree.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QApplication>
#include <QWidget>

namespace Pictures {

using namespace Tolva;

namespace {

QWidget* pluginWindow(const QString& name)
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == name && window->isVisible())
            return window;
    return nullptr;
}

QVariantList upNextSample()
{
    QVariantList songs;
    const char* titles[] = {"Harbour Lights", "Slow Orbit", "Paper Boats", "Northern Line", "Quiet Hours", "Glass Garden"};
    // queueIndex counts from 1, so Harbour Lights gets 1 and Glass Garden 6; the second section
    // repeats the first two songs with the same numbers.
    qint64 position = 1;
    for (const char* title : titles)
        songs << QVariantMap{{"title", QString::fromUtf8(title)}, {"subtitle", QStringLiteral("Ana Ferreira — Tides")}, {"queueIndex", position++}};
    return {QVariantMap{{"title", QStringLiteral("Up Next")}, {"songs", songs}},
            QVariantMap{{"title", QStringLiteral("Playing From Songs")}, {"songs", QVariantList{songs.mid(0, 2)}}}};
}

} // namespace

void savePluginPictures(const QString& prefix, const std::function<void(QWidget*, const QString&)>& save)
{
    TOLVA_ASSERT_MAIN_THREAD();
    InspectorManager::Panels panels;
    panels.settings = std::make_unique<SettingsManager>([] { return PreferenceResolver::resolve(SettingsTree::build(std::make_shared<SettingsEnvironment>())); });
    InspectorManager inspector(std::move(panels));
    // Any outcome but bound ends here with no picture written.
    if (inspector.setup({}) != InspectorManager::Outcome::bound)
        return;
    inspector.openSettings();
    QCoreApplication::processEvents();
    if (QWidget* window = pluginWindow(QStringLiteral("settingsWindow"))) {
        save(window, prefix + QStringLiteral("plugin-settings.png"));
        window->hide();
    }
    inspector.bridge()->send(QStringLiteral("updateUpNext:"), {upNextSample()});
    inspector.bridge()->send(QStringLiteral("toggleUpNextPanel"));
    QCoreApplication::processEvents();
    if (QWidget* panel = pluginWindow(QStringLiteral("upNextPanel"))) {
        save(panel, prefix + QStringLiteral("plugin-up-next.png"));
        inspector.bridge()->send(QStringLiteral("toggleUpNextPanel"));
    }
}

} // namespace Pictures
