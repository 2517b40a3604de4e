/*
 * Finds the window that new dialogs belong to and presents them there. presentOnTop queues its
 * work on the main thread, where mainKeyWindow picks a window by its configuration name or its
 * age, and topmostViewController follows the modal windows above it. The dialog is made a modal
 * child window of the one found, so the next call finds it in turn and stacks on top.
 */
#include "VeskKitCoreUI/WindowHelpers.h"

#include "VeskKitCore/Dispatch/Dispatch.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace VeskKitCore {

const QString& mainWindowConfigurationName()
{
    static const QString name = QStringLiteral("Default Configuration");
    return name;
}

void setConfigurationName(QWidget* window, const QString& name)
{
    if (window)
        window->setProperty(configurationNameProperty, name);
}

QString configurationName(const QWidget* window)
{
    return window ? window->property(configurationNameProperty).toString() : QString();
}

QWidget* activeKeyWindow()
{
    return QApplication::activeWindow();
}

namespace {

bool isOpenWindow(const QWidget* widget)
{
    // The parent test leaves out presented dialogs, and the type test leaves out popups, tool
    // windows and tooltips.
    const Qt::WindowType type = widget->windowType();
    return widget->isWindow() && widget->isVisible() && !widget->parentWidget()
        && (type == Qt::Window || type == Qt::Dialog);
}

// Visible windows in the order their native windows were created.
QList<QWidget*> openWindows()
{
    QList<QWidget*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (isOpenWindow(widget))
            windows.append(widget);
    }
    // topLevelWidgets promises no order, so the list of native windows supplies one.
    const QWindowList created = QGuiApplication::topLevelWindows();
    std::stable_sort(windows.begin(), windows.end(), [&created](const QWidget* a, const QWidget* b) {
        return created.indexOf(a->windowHandle()) < created.indexOf(b->windowHandle());
    });
    return windows;
}

} // namespace

QWidget* mainKeyWindow()
{
    const QList<QWidget*> windows = openWindows();
    const auto named = std::find_if(windows.begin(), windows.end(), [](const QWidget* window) {
        return configurationName(window) == mainWindowConfigurationName();
    });
    if (named != windows.end())
        return *named;
    return windows.isEmpty() ? activeKeyWindow() : windows.first();
}

QWidget* topmostViewController(QWidget* window)
{
    QWidget* top = window;
    while (top) {
        QWidget* presented = nullptr;
        for (QObject* child : top->children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            // No break here: a later child overwrites an earlier one, so the latest modal window
            // wins.
            if (widget && widget->isWindow() && widget->isVisible() && widget->windowModality() != Qt::NonModal)
                presented = widget;
        }
        if (!presented)
            break;
        top = presented;
    }
    return top;
}

void presentOnTop(QWidget* widget)
{
    // The widget may be deleted before the queued closure runs; the guard is then null and nothing
    // happens.
    QPointer<QWidget> guarded(widget);
    onMainQueue([guarded] {
        if (!guarded)
            return;
        QWidget* presenter = topmostViewController(mainKeyWindow());
        if (!presenter) {
            guarded->deleteLater();
            return;
        }
        // Only the window type is replaced, so hints such as frameless survive. Without
        // Qt::Dialog, setParent would embed the widget in the presenter instead of keeping it a
        // window. Modality has to be set before show to take effect.
        const Qt::WindowFlags hints = guarded->windowFlags() & ~Qt::WindowType_Mask;
        guarded->setParent(presenter, hints | Qt::Dialog);
        guarded->setWindowModality(Qt::WindowModal);
        guarded->setAttribute(Qt::WA_DeleteOnClose);
        guarded->show();
    });
}

} // namespace VeskKitCore
