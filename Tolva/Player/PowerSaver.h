#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace Tolva {

// Whether the system saves power: power-profiles-daemon's active profile is "power-saver". The one
// `followingSystem` makes reads it over the system bus without waiting and follows it as it changes
// (without the daemon or the bus, false); one made plainly changes only when told. The launch makes the
// program's and hands it to the player screens through `WindowServices`. GUI thread only.
class PowerSaver : public QObject {
    Q_OBJECT
public:
    explicit PowerSaver(QObject* parent = nullptr) : QObject(parent) {}
    static std::shared_ptr<PowerSaver> followingSystem();

    bool isSavingPower() const { return saving_; }
    // Tests and the daemon's answers: sets the state and tells of a change.
    void setSavingPower(bool saving);

    // The profile a power-profiles-daemon property names; only "power-saver" saves power.
    static bool savesPower(const QString& profile) { return profile == QStringLiteral("power-saver"); }

signals:
    void savingPowerChanged(bool saving);

private:
    void followSystem();
    void readProfile();

private slots:
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    bool saving_ = false;
};

} // namespace Tolva
