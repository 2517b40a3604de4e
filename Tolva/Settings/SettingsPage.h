#pragma once

#include "TolvaCore/Shell/PreferenceTree.h"

#include "TolvaCore/Library/Changes/LibraryEvents.h"
#include "TolvaCore/Nearby/NearbyEvents.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QListView;

namespace Tolva {

class SettingsCardDelegate;
class SettingsHeader;
class SettingsRowsModel;

// One settings screen: the resolved rows of its list of nodes as grouped cards. Every row is reached by
// the keyboard (Up and Down); Return or Space works it, Left and Right step a switch or choice, Delete
// works a remove button. A change re-resolves the list on the next turn, so conditional rows follow.
// GUI thread.
class SettingsPage : public QWidget {
    Q_OBJECT

public:
    struct Navigation {
        // Shows a screen after this one.
        std::function<void(QWidget*)> push;
        // The program's own screen for a row (the window keeps one per row); none opens nothing.
        std::function<QWidget*(const PreferenceNode&)> screenFor;
        // The root's statistics; none for child screens.
        SettingsHeader* header = nullptr;
        // The library's events, whose changes re-resolve the rows; none: not followed.
        QPointer<LibraryEvents> library;
        // The nearby events, whose changes of a device's standing re-resolve the rows; none: not followed.
        QPointer<Multipeer::NearbyEvents> nearby;
    };

    SettingsPage(PreferenceTree source, const QString& title, Navigation navigation, QWidget* parent = nullptr);
    ~SettingsPage() override;

    void reload();
    QListView* list() const { return list_; }
    SettingsRowsModel* rows() const { return rows_; }
    // Works the row as Return does.
    void activate(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void clicked(int row, std::optional<int> part, QPoint globalPosition);
    void scheduleReload();
    void showChoices(int row, QPoint globalPosition);
    void confirmDisconnect(const PreferenceNodePtr& node);
    void observe();

    PreferenceTree source_;
    Navigation navigation_;
    QListView* list_ = nullptr;
    SettingsRowsModel* rows_ = nullptr;
    SettingsCardDelegate* delegate_ = nullptr;
    bool reloadScheduled_ = false;
};

} // namespace Tolva
