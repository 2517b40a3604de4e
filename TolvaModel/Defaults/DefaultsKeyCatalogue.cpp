/*
 * Expands the shared key list into a table of entries, built on the first call of entries() and
 * kept from then on. Both lookups walk that table, so a key added to the list reaches them without
 * a change here.
 */
#include "TolvaModel/Defaults/DefaultsKeyCatalogue.h"

#include "TolvaModel/Defaults/DefaultsKeyList.h"
#include "TolvaModel/Defaults/DefaultsKeys.h"

#include <algorithm>

namespace Tolva::DefaultsKeyCatalogue {

const std::vector<Entry>& entries()
{
// The row ends in a comma because the expansions stand side by side in the initializer list below.
#define TOLVA_CATALOGUE_ROW(name, raw, kind, cloud, initial) Entry{DefaultsKey::name(), ValueKind::kind, cloud, initial},
    static const std::vector<Entry> all{TOLVA_DEFAULTS_KEY_LIST(TOLVA_CATALOGUE_ROW)};
#undef TOLVA_CATALOGUE_ROW
    return all;
}

const Entry* entryFor(const VeskKitCore::Defaults::Key& key)
{
    const auto& all = entries();
    const auto found = std::find_if(all.begin(), all.end(), [&](const Entry& entry) { return entry.key == key; });
    // The pointer leads into the static table, so it stays valid after the call and the caller
    // must not delete it.
    return found == all.end() ? nullptr : &*found;
}

std::vector<VeskKitCore::Defaults::Key> cloudMirroredKeys()
{
    std::vector<VeskKitCore::Defaults::Key> keys;
    for (const Entry& entry : entries()) {
        if (entry.mirroredToCloud)
            keys.push_back(entry.key);
    }
    return keys;
}

} // namespace Tolva::DefaultsKeyCatalogue
