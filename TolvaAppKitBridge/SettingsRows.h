#pragma once

#include "TolvaAppKitBridge/SettingsModel.h"

#include <QWidget>

#include <functional>

namespace TolvaBridge {

// Builds the rows of the settings detail pane and of the configure sheet. Every control that reports to
// the program carries the preference's key (switches, choice lists) or id (buttons) as its object name,
// and reports through the model's handlers. Main thread.
class SettingsRows {
public:
    using Configure = std::function<void(const SettingsPreference& group)>;

    SettingsRows(const SettingsModel& model, Configure configure) : model_(model), configure_(std::move(configure)) {}

    // A section-level panel: the group (or a lone row wrapped in one); none for a childless group or a
    // kind shown only inside groups.
    QWidget* makePanel(const SettingsPreference& preference) const;
    QWidget* makeGroupView(const SettingsPreference& group) const;
    // None for a nested group that is not a configurable one.
    QWidget* makeRow(const SettingsPreference& preference, bool isLast) const;
    QWidget* makeToggleRow(const SettingsPreference& preference, bool isLast) const;

    static bool isConfigurableGroup(const SettingsPreference& preference);
    static bool isOn(const QVariant& value);

private:
    QWidget* makeControlRow(const SettingsPreference& preference, QWidget* control, bool isLast) const;
    QWidget* makeConnectionRow(const SettingsPreference& preference, bool isLast) const;
    QWidget* makeInfoRow(const SettingsPreference& preference, bool isLast) const;
    QWidget* makeConfigureRow(const SettingsPreference& preference, bool isLast) const;
    QWidget* makeActionButton(const SettingsPreference& preference) const;

    const SettingsModel& model_;
    Configure configure_;
};

} // namespace TolvaBridge
