#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace Tolva {

// Whether the system saves power: power-profiles-daemon's active profile is "power-saver". Read over
// the system bus without waiting and followed as it changes; without the daemon or the bus, false.
// One per process, made on first use. GUI thread only.
class PowerSaver : public QObject {
    Q_OBJECT
public:
    static PowerSaver& shared();

    bool isSavingPower() const { return saving_; }
    // Tests and the daemon's answers: sets the state and tells of a change.
    void setSavingPower(bool saving);

    // The profile a power-profiles-daemon property names; only "power-saver" saves power.
    static bool savesPower(const QString& profile) { return profile == QStringLiteral("power-saver"); }

signals:
    void savingPowerChanged(bool saving);

private:
    PowerSaver();
    void readProfile();

private slots:
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    bool saving_ = false;
};

} // namespace Tolva
