#pragma once

class QWidget;

namespace VeskKit {

class PaneConfiguration;
class PaneNavigationController;

// What a screen knows of the pane that hosts it: its configuration and its pane navigation controller,
// none outside a pane. Each is attached on its own; assigning nullptr detaches that one only.
PaneConfiguration* paneConfiguration(const QWidget* screen);
void setPaneConfiguration(QWidget* screen, PaneConfiguration* configuration);
PaneNavigationController* paneNavigationController(const QWidget* screen);
void setPaneNavigationController(QWidget* screen, PaneNavigationController* controller);

// Asks a screen to clear its selection: a slot or invokable "clearSelection()" when it has one (item
// views have), nothing otherwise.
void clearSelection(QWidget* screen);

} // namespace VeskKit
