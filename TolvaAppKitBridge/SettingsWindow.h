#pragma once

#include "TolvaAppKitBridge/NameSheet.h"
#include "TolvaAppKitBridge/SettingsModel.h"
#include "TolvaAppKitBridge/SettingsRows.h"

#include <QMainWindow>
#include <QPointer>

#include <optional>

class QDialog;
class QListWidget;
class QScrollArea;
class QVBoxLayout;

namespace TolvaBridge {

// The right-hand column: the panels of one section, rebuilt from the model whenever it changes.
class SettingsDetailPane : public QWidget {
    Q_OBJECT

public:
    SettingsDetailPane(SettingsModel& model, QWidget* parent);
    void showItem(const QString& id);
    const std::optional<QString>& currentItemId() const { return currentItemId_; }

private:
    void openConfigureSheet(const SettingsPreference& group);

    SettingsModel& model_;
    SettingsRows rows_;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* stack_ = nullptr;
    std::optional<QString> currentItemId_;
};

// The plug-in's settings window: a fixed 200-pixel sidebar of sections beside the detail pane. Made on
// the first show, then kept for the process; closing only hides it. Main thread.
class SettingsWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit SettingsWindow(SettingsModel& model);

    void showWindow();
    QListWidget* sidebar() const { return sidebar_; }
    SettingsDetailPane* detail() const { return detail_; }

    static constexpr int sidebarWidth = 200;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void reloadSidebar();
    void selectionMade();
    void updateTitle();

    SettingsModel& model_;
    QListWidget* sidebar_ = nullptr;
    SettingsDetailPane* detail_ = nullptr;
};

// The configure sheet: the on/off preferences of a configurable group, each reported as it changes.
QDialog* openConfigureSheet(QWidget* window, const SettingsModel& model, const SettingsPreference& group);

// The folder picker: a sheet on the window when there is one, else a modal panel. Calls the completion
// once with the chosen folder's file URL, or with none.
void pickFolder(QWidget* window, Tolva::BridgeFolderCompletion completion);

} // namespace TolvaBridge
