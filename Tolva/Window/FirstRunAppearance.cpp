/*
 * Writes two independent groups of starting values into the stored defaults, each guarded by a
 * flag of its own, so one group can be applied on a later call than the other.
 */
#include "Tolva/Window/FirstRunAppearance.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaUI/Design/DesignConstants.h"

#include "VeskKitCore/Defaults/Defaults.h"

namespace Tolva::FirstRunAppearance {

namespace {
using VeskKitCore::Defaults;
const Defaults::Key regularDone{QStringLiteral("didSetiPadThemeDefaults")};
const Defaults::Key desktopDone{QStringLiteral("didSetMacThemeDefaults")};
const Defaults::Key liquidGlass{QStringLiteral("enableLiquidGlass")};
} // namespace

void applyIfNeeded(bool regularWidth, bool desktop)
{
    if (regularWidth && !Defaults::boolFor(regularDone)) {
        Defaults::setInteger(1, DefaultsKey::preferredLightTheme());
        // The flag follows the value it guards: a run cut short before this line writes the value
        // again next time.
        Defaults::setBool(true, regularDone);
    }
    // Has to stay after the block above: with both due, the light theme goes to 1 there and ends
    // at 0 here.
    if (desktop && !Defaults::boolFor(desktopDone)) {
        Defaults::setBool(true, DefaultsKey::followsSystemTheme());
        Defaults::setBool(true, liquidGlass);
        Defaults::setColor(Constants::defaultTintColor(), DefaultsKey::tintColor());
        Defaults::setInteger(0, DefaultsKey::preferredLightTheme());
        Defaults::setInteger(1, DefaultsKey::preferredDarkTheme());
        Defaults::setBool(true, DefaultsKey::playerScrubberIsAbsolute());
        Defaults::setBool(true, desktopDone);
    }
}

} // namespace Tolva::FirstRunAppearance
