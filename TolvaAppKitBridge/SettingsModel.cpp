/*
 * Turns the loosely typed description into a typed tree of sections, preferences and options, and
 * passes the user's changes back to the stored handlers. update() parses from the top down, and an
 * entry lacking a required field is dropped at its own level while its siblings stay. The finished
 * list replaces the old one in one step, then the selection is repaired and the signal sent.
 */
#include "TolvaAppKitBridge/SettingsModel.h"

#include "TolvaAppKitBridge/BridgeValues.h"

#include <array>

namespace TolvaBridge {

namespace {

// The colour is optional; an option without an id or label is dropped by the caller.
std::optional<SettingsOption> parseOption(const QVariantMap& map)
{
    const auto id = stringAt(map, QStringLiteral("id"));
    const auto label = stringAt(map, QStringLiteral("label"));
    if (!id || !label)
        return std::nullopt;
    return SettingsOption{*id, *label, stringAt(map, QStringLiteral("colorHex"))};
}

} // namespace

// The match is exact, so "Boolean" gives unknown. An unknown type doesn't reject the preference:
// it is kept and shown by its title.
SettingsPreference::Type SettingsPreference::typeNamed(const QString& name)
{
    // Adjust the count with the entries: a larger one would leave slots with a null name.
    static const std::array<std::pair<const char*, Type>, 12> names{{
        {"boolean", Type::boolean}, {"multipleChoice", Type::multipleChoice}, {"colorOption", Type::colorOption},
        {"themeStyle", Type::themeStyle}, {"action", Type::action}, {"naming", Type::naming}, {"group", Type::group},
        {"info", Type::info}, {"connection", Type::connection}, {"syncedPeer", Type::syncedPeer}, {"value", Type::value},
        {"actionPair", Type::actionPair},
    }};
    for (const auto& [text, type] : names)
        if (name == QLatin1String(text))
            return type;
    return Type::unknown;
}

std::optional<SettingsPreference> SettingsPreference::parse(const QVariantMap& map)
{
    const auto id = stringAt(map, QStringLiteral("id"));
    const auto type = stringAt(map, QStringLiteral("type"));
    const auto title = stringAt(map, QStringLiteral("title"));
    if (!id || !type || !title)
        return std::nullopt;
    SettingsPreference preference;
    preference.id = *id;
    preference.type = typeNamed(*type);
    preference.title = *title;
    // A missing key becomes empty text, while id, type and title are required above.
    preference.key = stringAt(map, QStringLiteral("key")).value_or(QString());
    preference.description = stringAt(map, QStringLiteral("description"));
    preference.value = map.value(QStringLiteral("value"));
    if (const auto options = mapsOf(map.value(QStringLiteral("options")))) {
        // Created before the loop, so an empty list stays distinct from an absent one. If any
        // element isn't a map, mapsOf() gives nothing and options stays unset.
        preference.options.emplace();
        for (const QVariantMap& option : *options)
            if (auto parsed = parseOption(option))
                preference.options->push_back(std::move(*parsed));
    }
    if (const auto children = mapsOf(map.value(QStringLiteral("children")))) {
        preference.children.emplace();
        // Recursion handles nested groups; a bad child is left out without rejecting its parent.
        for (const QVariantMap& child : *children)
            if (auto parsed = parse(child))
                preference.children->push_back(std::move(*parsed));
    }
    preference.isEnabled = boolAt(map, QStringLiteral("enabled")).value_or(true);
    return preference;
}

// The pointer leads into sidebarItems_ and is valid only until the next update().
const SettingsSidebarItem* SettingsModel::item(const QString& id) const
{
    for (const SettingsSidebarItem& item : sidebarItems_)
        if (item.id == id)
            return &item;
    return nullptr;
}

// Stores the id unchecked and sends no signal; the next update() replaces it if no section has it.
void SettingsModel::select(const QString& id)
{
    selectedItemId_ = id;
}

void SettingsModel::update(const QVariantList& description)
{
    // Built apart, so the current sections stay whole until parsing is done.
    std::vector<SettingsSidebarItem> items;
    for (const QVariant& element : description) {
        if (element.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap section = element.toMap();
        const auto id = stringAt(section, QStringLiteral("id"));
        const auto title = stringAt(section, QStringLiteral("title"));
        const auto symbol = stringAt(section, QStringLiteral("symbolName"));
        const auto color = stringAt(section, QStringLiteral("iconColorHex"));
        const auto preferences = mapsOf(section.value(QStringLiteral("preferences")));
        if (!id || !title || !symbol || !color || !preferences)
            continue;
        SettingsSidebarItem item{*id, *title, *symbol, *color, {}};
        for (const QVariantMap& preference : *preferences)
            if (auto parsed = SettingsPreference::parse(preference))
                item.preferences.push_back(std::move(*parsed));
        items.push_back(std::move(item));
    }
    sidebarItems_ = std::move(items);
    // Runs after the move because item() must search the new list. With "sync" selected and only
    // "general" and "audio" sent, the selection becomes "general"; with no sections it becomes
    // empty.
    if (!selectedItemId_ || !item(*selectedItemId_))
        selectedItemId_ = sidebarItems_.empty() ? std::nullopt : std::optional<QString>(sidebarItems_.front().id);
    emit sidebarItemsChanged();
}

void SettingsModel::reportChange(const QString& key, const QVariant& value) const
{
    if (preferenceChangeHandler)
        preferenceChangeHandler->run(key, value);
}

void SettingsModel::reportAction(const QString& id) const
{
    if (actionHandler)
        actionHandler->run(id);
}

} // namespace TolvaBridge
