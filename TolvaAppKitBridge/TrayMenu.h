#pragma once

#include "Tolva/Plugin/BridgeCallables.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class QMenu;
class QSystemTrayIcon;

namespace TolvaBridge {

// The tray icon's menu: the current song and the transport commands, built afresh from the program's
// state each time it opens. Without a tray host there is no icon and nothing else changes. Main thread.
class TrayMenu : public QObject {
    Q_OBJECT

public:
    // None when the description has no state provider.
    static std::unique_ptr<TrayMenu> fromDescription(const QVariantMap& description);
    ~TrayMenu() override;

    // Empties the menu and fills it from the state provider.
    void fill(QMenu& menu) const;
    // Puts the icon in the tray when a tray host exists; false when there is none.
    bool install();
    QSystemTrayIcon* icon() const { return icon_.get(); }

private:
    TrayMenu() = default;

    Tolva::BridgeStateProvider state_;
    QString previous_, next_, shuffleAll_, search_;
    std::optional<Tolva::BridgeAction> playPause_, previousAction_, nextAction_, shuffleAllAction_, searchAction_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
};

} // namespace TolvaBridge
