#pragma once

#include "TolvaCore/Nearby/Identity/DeviceIdentity.h"
#include "TolvaCore/Nearby/Identity/IdentityError.h"

#include <functional>
#include <variant>

namespace Tolva::Nearby {

class SecretStore;

using IdentityResult = std::variant<DeviceIdentity, IdentityErrorCode>;

// Answers this device's identity: the stored one, or on the first run a new one, answered only once it
// is stored. Without a secret service the answer is storeUnavailable and nearby sharing stays off; a
// stored identity that no longer reads is reported as damaged, never replaced silently, since peers
// have pinned it. The store must outlive the answer.
void loadDeviceIdentity(SecretStore& store, const QString& deviceName, std::function<void(IdentityResult)> done);

// The key the identity is stored under.
const QString& deviceIdentityKey();

} // namespace Tolva::Nearby
