#pragma once

#include <QString>

class QWidget;

namespace VeskKitCore {

// Windows carry the name of their configuration in this property; the main window's is
// mainWindowConfigurationName(), secondary windows (about, equaliser, get-info, help, settings) use others.
inline constexpr const char* configurationNameProperty = "configurationName";
const QString& mainWindowConfigurationName(); // "Default Configuration"
void setConfigurationName(QWidget* window, const QString& name);
QString configurationName(const QWidget* window);

// The window that has the keyboard focus, or nullptr.
QWidget* activeKeyWindow();

// The first open window whose configuration is the main window's, else the first open window, else the
// active window. Open windows are visible top-level windows of their own (not presented by another
// window), in the order they were created.
QWidget* mainKeyWindow();

// The window followed down the chain of modal windows it presents (visible child windows that are
// modal, the latest first); nullptr for no window.
QWidget* topmostViewController(QWidget* window);

// Later, on the main thread: shows the widget as a window-modal dialog above the topmost presented
// window of the main window. The widget is handed over: it is deleted when closed, or at once when
// there is no main window. Callable from any thread.
void presentOnTop(QWidget* widget);

} // namespace VeskKitCore
