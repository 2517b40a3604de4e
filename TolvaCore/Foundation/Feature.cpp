/*
 * Builds the multipeer switch once, as a function that reads the stored setting anew at each
 * evaluation.
 */
#include "TolvaCore/Foundation/Feature.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"

#include "VeskKitCore/Defaults/Defaults.h"

namespace Tolva {

const Feature& Feature::multipeer()
{
    static const Feature feature{[] { return VeskKitCore::Defaults::boolFor(DefaultsKey::enableMultipeer()); }};
    return feature;
}

} // namespace Tolva
