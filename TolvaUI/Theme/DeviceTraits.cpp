/*
 * Holds one process-wide set of traits, starting at the defaults. current() returns a reference,
 * so overrides show through references already held.
 */
#include "TolvaUI/Theme/DeviceTraits.h"

namespace Tolva {

namespace {
DeviceTraits& traitsStorage()
{
    static DeviceTraits traits;
    return traits;
}
} // namespace

const DeviceTraits& DeviceTraits::current()
{
    return traitsStorage();
}

void DeviceTraits::overrideForTesting(const DeviceTraits& traits)
{
    traitsStorage() = traits;
}

void DeviceTraits::resetForTesting()
{
    traitsStorage() = DeviceTraits{};
}

} // namespace Tolva
