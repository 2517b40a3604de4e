/*
 * Finds top-level windows by scene identifier, widens and narrows them on request, and reports the
 * mouse entering, moving in and leaving one of them. WindowGeometry pairs grow with restore
 * through a remembered growth per scene, held in memory and in the settings. MouseTracking watches
 * events through an application-wide filter that start installs and stop removes.
 */
#include "TolvaAppKitBridge/WindowServices.h"

#include "TolvaAppKitBridge/BridgeValues.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace TolvaBridge {

namespace {

// Without any screen there is no area, and callers skip the checks against it.
std::optional<QRect> screenArea(const QWidget& window)
{
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    return screen->availableGeometry();
}

} // namespace

QWidget* windowForScene(const QString& sceneIdentifier)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const QVariant scene = window->property("sceneIdentifier");
        // Matches by ending, so a window whose property is "scene-12" answers to "12". The first
        // match wins.
        if (scene.typeId() == QMetaType::QString && !scene.toString().isEmpty() && scene.toString().endsWith(sceneIdentifier))
            return window;
    }
    return nullptr;
}

WindowGeometry::WindowGeometry(AvailableArea area) : area_(area ? std::move(area) : AvailableArea(screenArea)) {}

QString WindowGeometry::storageKey(const QString& sceneIdentifier)
{
    return QStringLiteral("inspectorGrownDelta.") + sceneIdentifier;
}

// Memory goes first; the settings serve after a restart. A stored value that is missing, not a
// number, negative or wider than the screen counts as 0: 5000 on a screen 1920 wide is ignored.
double WindowGeometry::grownBy(const QString& sceneIdentifier, const QWidget& window) const
{
    if (const auto found = grown_.constFind(sceneIdentifier); found != grown_.constEnd())
        return *found;
    const QVariant kept = QSettings().value(storageKey(sceneIdentifier));
    bool ok = false;
    const double growth = kept.toDouble(&ok);
    const auto area = area_(window);
    // Only a width this screen could have added.
    if (!ok || !std::isfinite(growth) || growth < 0 || (area && growth > area->width()))
        return 0;
    return growth;
}

void WindowGeometry::remember(const QString& sceneIdentifier, double growth)
{
    grown_.insert(sceneIdentifier, growth);
    QSettings().setValue(storageKey(sceneIdentifier), growth);
}

void WindowGeometry::forget(const QString& sceneIdentifier)
{
    grown_.remove(sceneIdentifier);
    QSettings().remove(storageKey(sceneIdentifier));
}

void WindowGeometry::grow(const QVariantMap& request)
{
    const auto scene = stringAt(request, QStringLiteral("sceneIdentifier"));
    const auto delta = numberAt(request, QStringLiteral("deltaWidth"));
    if (!scene || !delta || !std::isfinite(*delta))
        return;
    QWidget* window = windowForScene(*scene);
    if (!window || window->isFullScreen())
        return;
    const double before = grownBy(*scene, *window);
    const QRect frame = window->geometry();
    // The minimum and maximum widths of the window limit the request before the screen does.
    int width = std::clamp(int(std::lround(frame.width() + *delta)), window->minimumWidth(), window->maximumWidth());
    int x = frame.x();
    if (const auto area = area_(*window)) {
        // On a screen from 0 to 1920, a window at 1500 growing from 400 to 700 would end at 2200,
        // so it moves left to 1220. If it is wider than the screen, it fills the width from the
        // left edge.
        if (x + width > area->x() + area->width())
            x = std::max(area->x(), area->x() + area->width() - width);
        if (width > area->width()) {
            width = area->width();
            x = area->x();
        }
    }
    window->setGeometry(x, frame.y(), width, frame.height());
    // Counts the width really gained, so restore takes back no more than that: a window of 1800
    // asked for 300 more on a 1920 screen adds 120. A total of zero or less leaves nothing to
    // restore.
    const double total = before + (width - frame.width());
    if (total > 0)
        remember(*scene, total);
    else
        forget(*scene);
}

void WindowGeometry::restore(const QVariantMap& request)
{
    const auto scene = stringAt(request, QStringLiteral("sceneIdentifier"));
    if (!scene)
        return;
    QWidget* window = windowForScene(*scene);
    if (!window)
        return;
    // Read before forget, which erases it. The growth is forgotten even in full screen, so a
    // second restore changes nothing.
    const double growth = grownBy(*scene, *window);
    forget(*scene);
    if (growth <= 0 || window->isFullScreen())
        return;
    const QRect frame = window->geometry();
    window->setGeometry(frame.x(), frame.y(), std::max(window->minimumWidth(), frame.width() - int(std::lround(growth))), frame.height());
}

void MouseTracking::start(const QVariantMap& request)
{
    const auto scene = stringAt(request, QStringLiteral("sceneIdentifier"));
    if (!scene)
        return;
    onEnter_ = handlerOf<Tolva::BridgeAction>(request.value(QStringLiteral("onEnter")));
    onMove_ = handlerOf<Tolva::BridgeAction>(request.value(QStringLiteral("onMove")));
    onExit_ = handlerOf<Tolva::BridgeAction>(request.value(QStringLiteral("onExit")));
    if (QWidget* window = windowForScene(*scene))
        window_ = window;
    // A repeated start replaces the handlers but must not install the filter again. It sits on the
    // application because mouse moves go to the child widgets, not to the window.
    if (window_ && !filtering_) {
        qApp->installEventFilter(this);
        filtering_ = true;
    }
}

QWidget* MouseTracking::tracked() const
{
    return window_;
}

void MouseTracking::stop()
{
    if (filtering_)
        qApp->removeEventFilter(this);
    filtering_ = false;
    window_.clear();
    onEnter_.reset();
    onMove_.reset();
    onExit_.reset();
}

bool MouseTracking::eventFilter(QObject* watched, QEvent* event)
{
    // An application filter also sees objects that are no widgets, for which the cast below would
    // be invalid.
    if (!window_ || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::Enter:
        // Enter and leave count for the window itself, not for its children; a move counts from
        // any widget inside it.
        if (widget == window_ && onEnter_)
            onEnter_->run();
        break;
    case QEvent::Leave:
        if (widget == window_ && onExit_)
            onExit_->run();
        break;
    case QEvent::MouseMove:
        if (widget->window() == window_ && onMove_)
            onMove_->run();
        break;
    default:
        break;
    }
    // Events are observed and passed on, so the widgets work as usual.
    return false;
}

} // namespace TolvaBridge
