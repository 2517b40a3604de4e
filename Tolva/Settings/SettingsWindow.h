#pragma once

#include "TolvaCore/Shell/PreferenceTree.h"
#include "Tolva/Settings/SettingsHeader.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace VeskKit {
class PaneNavigationController;
}

namespace Tolva {

class LibraryEvents;
class SettingsPage;
namespace Multipeer {
class NearbyEvents;
}

// The settings window: the root settings screen in a pane stack, child screens pushed after it (Escape
// goes back). The program's own screens a row opens are made by `makeScreen` once per row and kept
// while the window lives. GUI thread.
class SettingsWindow : public QWidget {
    Q_OBJECT

public:
    using MakeScreen = std::function<QWidget*(PreferenceNode::Screen screen, const QString& argument)>;

    // `library`: the library's events, whose changes the screens follow; `nearby`: the nearby events,
    // whose standings they follow; none: not followed.
    SettingsWindow(PreferenceTree tree, MakeScreen makeScreen, SettingsHeader::Count countFigures, LibraryEvents* library,
                   Multipeer::NearbyEvents* nearby = nullptr, QWidget* parent = nullptr);
    ~SettingsWindow() override;

    VeskKit::PaneNavigationController* stack() const { return stack_; }
    SettingsPage* rootPage() const { return root_; }
    // The screen shown last.
    QWidget* topScreen() const;

    static constexpr int preferredWidth = 640;

private:
    QWidget* screenFor(const PreferenceNode& node);
    void push(QWidget* screen);

    MakeScreen makeScreen_;
    VeskKit::PaneNavigationController* stack_ = nullptr;
    SettingsPage* root_ = nullptr;
    QHash<QString, QPointer<QWidget>> screens_;
};

} // namespace Tolva
