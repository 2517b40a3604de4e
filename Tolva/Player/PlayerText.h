#pragma once

#include "VeskKitCore/Text/LocalizedStrings.h"

namespace Tolva {

// A text of the player's string table.
inline QString playerText(const char* key)
{
    return VeskKitCore::localizedString(key, "PlayerView");
}

} // namespace Tolva
