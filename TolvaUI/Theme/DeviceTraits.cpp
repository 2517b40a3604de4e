#include "TolvaUI/Theme/DeviceTraits.h"

namespace Tolva {

namespace {
DeviceTraits& storage()
{
    static DeviceTraits traits;
    return traits;
}
} // namespace

const DeviceTraits& DeviceTraits::current()
{
    return storage();
}

void DeviceTraits::overrideForTesting(const DeviceTraits& traits)
{
    storage() = traits;
}

void DeviceTraits::resetForTesting()
{
    storage() = DeviceTraits{};
}

} // namespace Tolva
