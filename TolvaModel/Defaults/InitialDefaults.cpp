/*
 * Writes the starting values of settings, taking them from the catalogue except for the tint,
 * which the caller supplies. Two of the functions test stored flags first and write their own flag
 * as the last value; the third writes whenever it is called.
 */
#include "TolvaModel/Defaults/InitialDefaults.h"

#include "TolvaModel/Defaults/DefaultsKeyCatalogue.h"
#include "TolvaModel/Defaults/DefaultsKeys.h"

#include <initializer_list>

namespace Tolva::InitialDefaults {

namespace {

using VeskKitCore::Defaults;
using Kind = DefaultsKeyCatalogue::ValueKind;

// Writes each key's catalogued first value, in the order given; "Tint color" takes the theme's tint.
void writeCatalogued(std::initializer_list<const Defaults::Key*> keys, const QColor& tint = QColor())
{
    for (const Defaults::Key* key : keys) {
        // The tint has to be caught before the lookup: its catalogue row holds an invalid value,
        // which the assertion below would reject.
        if (*key == DefaultsKey::tintColor()) {
            Defaults::setColor(tint, *key);
            continue;
        }
        const auto* entry = DefaultsKeyCatalogue::entryFor(*key);
        Q_ASSERT(entry && entry->initialValue.isValid());
        // Whatever is not boolean is written as an integer, so only keys of these two kinds, with
        // a valid first value, may be passed in. The assertion does not look at the kind.
        if (entry->kind == Kind::boolean)
            Defaults::setBool(entry->initialValue.toBool(), *key);
        else
            Defaults::setInteger(entry->initialValue.toLongLong(), *key);
    }
}

} // namespace

bool writeFirstLaunchValues(const QColor& defaultTint)
{
    // Either sign of an earlier launch is enough to stop the writing, so this must run before the
    // launch count is raised from 0.
    if (Defaults::integerFor(DefaultsKey::launchCount()) != 0 || Defaults::boolFor(DefaultsKey::didSetInitialDefaults()))
        return false;
    // The flag is written last: if the run breaks off earlier, it stays unset and does not block
    // another attempt.
    writeCatalogued({&DefaultsKey::followsSystemTheme(), &DefaultsKey::tintColor(), &DefaultsKey::tintColorPreference(),
                     &DefaultsKey::playAlbumsOnRepeat(), &DefaultsKey::enableTabScrollTransition(),
                     &DefaultsKey::albumGroupingInLibrary(), &DefaultsKey::didSetInitialDefaults()},
                    defaultTint);
    return true;
}

bool writeInitialUtilityLists()
{
    if (Defaults::boolFor(DefaultsKey::didSetInitialUtilityLists()))
        return false;
    writeCatalogued({&DefaultsKey::utilityListRecentPlayed(), &DefaultsKey::utilityListRecentAdded(),
                     &DefaultsKey::didSetInitialUtilityLists()});
    return true;
}

void writeDesktopWindowValues(const QColor& defaultTint)
{
    writeCatalogued({&DefaultsKey::followsSystemTheme(), &DefaultsKey::tintColor(), &DefaultsKey::preferredLightTheme(),
                     &DefaultsKey::preferredDarkTheme(), &DefaultsKey::playerScrubberIsAbsolute()},
                    defaultTint);
}

} // namespace Tolva::InitialDefaults
