#pragma once

#include "Tolva/Plugin/BridgeCallables.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

class QWidget;

namespace TolvaBridge {

// The update check on the user's command: the program fetches and verifies the signed feed and answers;
// this shows the latest version with its notes and points to the package manager. Nothing is downloaded
// or run, and nothing is checked by itself. Without the program's check the updater is unavailable.
class Updates : public QObject {
    Q_OBJECT

public:
    bool isAvailable() const { return check_.has_value(); }
    void setCheck(std::optional<Tolva::BridgeUpdateCheck> check) { check_ = std::move(check); }
    // Only "beta", exactly, selects the beta channel; anything else the default one.
    void setChannel(const QString& name) { beta_ = name == QLatin1String("beta"); }
    QString channel() const { return beta_ ? QStringLiteral("beta") : QStringLiteral("stable"); }

    void checkNow(QWidget* parent);
    void take(const QVariantMap& outcome, QWidget* parent);

    std::optional<QDateTime> lastCheck() const { return lastCheck_; }
    std::optional<QString> latestVersion() const { return latestVersion_; }
    bool hasUpdate() const { return hasUpdate_; }

private:
    std::optional<Tolva::BridgeUpdateCheck> check_;
    bool beta_ = false;
    bool checking_ = false;
    std::optional<QDateTime> lastCheck_;
    std::optional<QString> latestVersion_;
    bool hasUpdate_ = false;
};

} // namespace TolvaBridge
