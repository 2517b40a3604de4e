#include "VeskKitCore/Graphics/ScreenScale.h"

#include "VeskKitCore/Dispatch/Dispatch.h"

#include <QGuiApplication>
#include <QScreen>

#include <atomic>

namespace VeskKitCore {

namespace {

// 0 means "not set" for the override and "not read yet" for the cache.
std::atomic<double> overrideScale{0.0};
std::atomic<double> cachedScreenScale{0.0};

double readPrimaryScreenScale()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 1.0;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double scale = screen ? screen->devicePixelRatio() : 1.0;
    return scale > 0.0 ? scale : 1.0;
}

} // namespace

double mainScreenScale()
{
    if (const double pinned = overrideScale.load(); pinned > 0.0)
        return pinned;
    // Screens belong to the main thread; other threads use what the main thread read last.
    const double cached = cachedScreenScale.load();
    if (isMainThread() || cached <= 0.0) {
        const double scale = readPrimaryScreenScale();
        cachedScreenScale.store(scale);
        return scale;
    }
    return cached;
}

void setMainScreenScaleOverride(std::optional<double> scale)
{
    overrideScale.store(scale && *scale > 0.0 ? *scale : 0.0);
}

} // namespace VeskKitCore
