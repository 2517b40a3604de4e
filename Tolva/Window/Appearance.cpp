/*
 * Works out the theme and tint from the stored settings and the desktop's light or dark style, and
 * makes them current. The functions in Appearance are rules over one Settings snapshot, and
 * update() applies their result. SystemColorScheme supplies the desktop's side: it begins with the
 * palette's style, then asks the desktop portal and listens for its changes. It keeps the latest
 * style, so a changed setting can be applied without asking again.
 */
#include "Tolva/Window/Appearance.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaUI/Design/DesignConstants.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Defaults/DefaultsEvents.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Graphics/ColorHelpers.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>

#include <memory>

namespace Tolva {

namespace Appearance {

Settings Settings::read()
{
    using VeskKitCore::Defaults;
    Settings settings;
    settings.followsSystem = Defaults::boolFor(DefaultsKey::followsSystemTheme());
    settings.darkMode = Defaults::boolFor(DefaultsKey::darkMode());
    settings.preferredDarkTheme = Defaults::integerFor(DefaultsKey::preferredDarkTheme());
    settings.preferredLightTheme = Defaults::integerFor(DefaultsKey::preferredLightTheme());
    settings.storedTint = Defaults::colorFor(DefaultsKey::tintColor());
    settings.tintPreference = Defaults::integerFor(DefaultsKey::tintColorPreference());
    return settings;
}

Theme themeFor(Theme::Style style, const Settings& settings, bool increaseContrast)
{
    // Increased contrast overrides the preference and gives black or white. Otherwise 0 picks
    // black among the dark themes but light gray among the light ones, and any other number picks
    // dark gray or white.
    if (style == Theme::Style::dark)
        return increaseContrast || settings.preferredDarkTheme == 0 ? Theme::BuiltIn::black() : Theme::BuiltIn::darkGray();
    return !increaseContrast && settings.preferredLightTheme == 0 ? Theme::BuiltIn::lightGray() : Theme::BuiltIn::white();
}

Theme::Style styleFor(const Settings& settings, Theme::Style desktop)
{
    if (settings.followsSystem)
        return desktop;
    return settings.darkMode ? Theme::Style::dark : Theme::Style::light;
}

QColor tintFor(const Settings& settings, Theme::Style style)
{
    // The default tint is returned as it is, without the shading below.
    if (!settings.storedTint || !settings.storedTint->isValid())
        return Constants::defaultTintColor();
    const QColor stored = *settings.storedTint;
    // The shade depends on preference and style together: 1 or lower is darkened by 0.04 in light
    // style only, 4 gets a negative amount in dark style only, and 2 or 3 is returned unchanged in
    // both.
    if (settings.tintPreference <= 1 && style == Theme::Style::light)
        return VeskKitCore::darkened(stored, 0.04);
    if (settings.tintPreference == 4 && style == Theme::Style::dark)
        return VeskKitCore::darkened(stored, -0.038);
    return stored;
}

void update(Theme::Style desktop)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const Settings settings = Settings::read();
    const Theme chosen = themeFor(styleFor(settings, desktop), settings);
    // The theme is set only when it differs, so a change of tint alone does not set it again; the
    // tint is set each time.
    if (!(chosen == Theme::current()))
        Theme::setCurrent(chosen);
    // Goes by the chosen theme's style, not the desktop's: with followsSystem off and darkMode on,
    // a light desktop still gets the tint for dark.
    Theme::setTintColor(tintFor(settings, chosen.style()));
}

} // namespace Appearance

namespace {
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// The portal wraps the value in one or two variants, by version.
uint unwrap(QVariant value)
{
    // Peels until no variant is left, so one layer or two give the same number. A value that is no
    // number becomes 0, which styleForPortalValue() treats as no preference.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value.toUInt();
}

// The settings a look is made of.
bool isAppearanceSetting(const VeskKitCore::Defaults::Key& key)
{
    using namespace DefaultsKey;
    for (const VeskKitCore::Defaults::Key* setting : {&followsSystemTheme(), &darkMode(), &preferredDarkTheme(),
                                                      &preferredLightTheme(), &tintColor(), &tintColorPreference()})
        if (key == *setting)
            return true;
    return false;
}
} // namespace

SystemColorScheme::SystemColorScheme(QObject* parent) : QObject(parent), style_(paletteStyle())
{
    // Gives the program a look at once; the portal's answer comes later, or not at all.
    apply(style_);
    // A setting written on this thread is applied at once; one written on another, on this thread's turn.
    VeskKitCore::DefaultsEvents::followOnMainThread(this, [this](const VeskKitCore::Defaults::Key& key) {
        if (isAppearanceSetting(key))
            apply(style_);
    });
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribed before the value is read, so a change made in between is not missed. The slot is
    // named by its signature as text, so a change to settingChanged()'s parameters must be
    // repeated here.
    bus.connect(portalService, portalPath, portalInterface, QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, portalInterface, QStringLiteral("Read"));
    read << appearanceGroup << colorSchemeKey;
    // The call does not block the constructor. The watcher is a child of this object, so a reply
    // arriving after its destruction reaches nobody.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QVariant> reply = *call;
        // No portal: the palette's answer stands.
        if (!reply.isError())
            setPortalValue(unwrap(reply.value()));
    });
}

SystemColorScheme::~SystemColorScheme() = default;

std::optional<Theme::Style> SystemColorScheme::styleForPortalValue(uint value)
{
    // Any other number, 0 included, states no preference and leaves the decision to the caller.
    if (value == 1)
        return Theme::Style::dark;
    if (value == 2)
        return Theme::Style::light;
    return std::nullopt;
}

Theme::Style SystemColorScheme::paletteStyle()
{
    const QPalette palette = QGuiApplication::palette();
    // A window darker than its text means a dark desktop: lightness 40 under text of 230 is dark,
    // while equal values count as light.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness() ? Theme::Style::dark
                                                                                                           : Theme::Style::light;
}

void SystemColorScheme::setPortalValue(uint value)
{
    // The palette is read afresh here, so the fallback is its present style and not the one found
    // at construction.
    apply(styleForPortalValue(value).value_or(paletteStyle()));
}

void SystemColorScheme::settingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    // The signal also reports other settings of the portal, so both group and key must match.
    if (group == appearanceGroup && key == colorSchemeKey)
        setPortalValue(unwrap(value.variant()));
}

void SystemColorScheme::apply(Theme::Style style)
{
    // Kept for the settings callback in the constructor, which applies it again when a setting
    // changes.
    style_ = style;
    Appearance::update(style);
}

} // namespace Tolva
