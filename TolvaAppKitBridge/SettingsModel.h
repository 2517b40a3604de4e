#pragma once

#include "Tolva/Plugin/BridgeCallables.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace TolvaBridge {

struct SettingsOption {
    QString id;
    QString label;
    std::optional<QString> colorHex;
};

struct SettingsPreference {
    enum class Type { boolean, multipleChoice, colorOption, themeStyle, action, naming, group, info, connection, syncedPeer, value, actionPair, unknown };
    QString id;
    Type type = Type::unknown;
    QString key;
    QString title;
    std::optional<QString> description;
    QVariant value; // invalid: absent; otherwise exactly as sent
    std::optional<std::vector<SettingsOption>> options;
    std::optional<std::vector<SettingsPreference>> children;
    bool isEnabled = true;

    static Type typeNamed(const QString& name);
    static std::optional<SettingsPreference> parse(const QVariantMap& map);
};

struct SettingsSidebarItem {
    QString id;
    QString title;
    QString symbolName;
    QString iconColorHex;
    std::vector<SettingsPreference> preferences;
};

// The plug-in's one copy of the settings description, shared by the window, its detail pane and its
// sheets. Whoever follows `sidebarItemsChanged` connects queued, so it acts once the whole update is done.
// Main thread.
class SettingsModel : public QObject {
    Q_OBJECT

public:
    const std::vector<SettingsSidebarItem>& sidebarItems() const { return sidebarItems_; }
    const SettingsSidebarItem* item(const QString& id) const;
    const std::optional<QString>& selectedItemId() const { return selectedItemId_; }
    void select(const QString& id);

    // Replaces every section; malformed sections, preferences and options are left out.
    void update(const QVariantList& description);

    std::optional<Tolva::BridgePreferenceHandler> preferenceChangeHandler;
    std::optional<Tolva::BridgeIdHandler> actionHandler;
    void reportChange(const QString& key, const QVariant& value) const;
    void reportAction(const QString& id) const;

signals:
    void sidebarItemsChanged();

private:
    std::vector<SettingsSidebarItem> sidebarItems_;
    std::optional<QString> selectedItemId_;
};

} // namespace TolvaBridge
