/*
 * Keeps a record of each window it opened: the configuration, the request and a pointer that turns
 * null when the window is deleted. A request is first compared with these records and, failing a
 * match, goes to the configuration's factory. The record of a deleted window is dropped at the
 * next open; until then windows() skips it.
 */
#include "Tolva/Shell/WindowScenes.h"

#include "TolvaCore/Shell/SceneConfiguration.h"

#include <QSet>
#include <QWidget>

namespace Tolva {

WindowScenes::WindowScenes(QObject* parent) : QObject(parent) {}

WindowScenes::~WindowScenes()
{
    // Deleting null does nothing, so windows already gone need no check here.
    for (const Scene& scene : scenes_)
        delete scene.window.data();
}

void WindowScenes::setFactory(const QString& configurationName, Factory factory)
{
    factories_[configurationName] = std::move(factory);
}

bool WindowScenes::hasFactoryFor(const QString& activityType) const
{
    const auto factory = factories_.find(SceneConfiguration::configurationNameFor(activityType));
    return factory != factories_.end() && factory->second;
}

bool WindowScenes::serves(const Scene& scene, const QString& configurationName, const QVariantMap& userInfo)
{
    if (scene.configurationName != configurationName)
        return false;
    // Get Info serves the same songs in any order; a help window the same page.
    if (configurationName == QLatin1String("GetInfo")) {
        const QStringList mine = scene.userInfo.value(QStringLiteral("songIdentifiers")).toStringList();
        const QStringList asked = userInfo.value(QStringLiteral("songIdentifiers")).toStringList();
        // Compared as sets, so repeats do not matter either: a, b matches b, a, a.
        return QSet<QString>(mine.begin(), mine.end()) == QSet<QString>(asked.begin(), asked.end());
    }
    if (configurationName == QLatin1String("HelpWeb"))
        return scene.userInfo.value(QStringLiteral("resourceName")) == userInfo.value(QStringLiteral("resourceName"));
    // Any other configuration is matched by name alone: its open window is reused whatever the new
    // userInfo says, and keeps what it was made with.
    return true;
}

void WindowScenes::forget()
{
    scenes_.removeIf([](const Scene& scene) { return scene.window.isNull(); });
}

QWidget* WindowScenes::open(const QString& activityType, const QVariantMap& userInfo)
{
    // Must come before the loop, which uses a matching record's window without testing it for
    // null.
    forget();
    const QString configuration = SceneConfiguration::configurationNameFor(activityType);
    for (const Scene& scene : scenes_) {
        if (!serves(scene, configuration, userInfo))
            continue;
        scene.window->show();
        scene.window->raise();
        scene.window->activateWindow();
        return scene.window;
    }
    QWidget* window = nullptr;
    if (const auto factory = factories_.find(configuration); factory != factories_.end() && factory->second) {
        window = factory->second(userInfo);
        if (!window)
            return nullptr; // the factory opens it later, or there is nothing to show
    }
    if (!window) {
        window = new QWidget;
        window->setWindowTitle(configuration);
        window->resize(480, 360);
    }
    // Closing then deletes the window, which turns the record's pointer null and lets a later
    // request make a new one.
    window->setAttribute(Qt::WA_DeleteOnClose);
    scenes_.push_back({configuration, userInfo, window});
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

QList<QWidget*> WindowScenes::windows(const QString& configurationName) const
{
    QList<QWidget*> list;
    for (const Scene& scene : scenes_)
        if (scene.window && scene.configurationName == configurationName)
            list << scene.window.data();
    return list;
}

} // namespace Tolva
