#include "TolvaCore/Nearby/Identity/IdentityLoader.h"

#include "TolvaCore/Nearby/Identity/SecretStore.h"

#include "VeskKitCore/Logging/LogCategories.h"

namespace Tolva::Nearby {
namespace {

IdentityErrorCode storeErrorCode(SecretStoreError error)
{
    return error == SecretStoreError::unavailable ? IdentityErrorCode::storeUnavailable : IdentityErrorCode::storeFailed;
}

void createAndStore(SecretStore& store, const QString& deviceName, std::function<void(IdentityResult)> done)
{
    DeviceIdentity identity;
    try {
        identity = makeDeviceIdentity(deviceName);
    } catch (const IdentityError& error) {
        qCWarning(Log::sync) << "Cannot make the device identity:" << error.what();
        return done(error.code());
    }
    const QByteArray encoded = identity.encoded();
    store.write(deviceIdentityKey(), encoded,
                [identity = std::move(identity), done = std::move(done)](std::optional<SecretStoreError> error) {
                    if (error)
                        return done(storeErrorCode(*error));
                    done(identity);
                });
}

} // namespace

const QString& deviceIdentityKey()
{
    static const QString key = QStringLiteral("nearby-device-identity");
    return key;
}

void loadDeviceIdentity(SecretStore& store, const QString& deviceName, std::function<void(IdentityResult)> done)
{
    store.read(deviceIdentityKey(), [&store, deviceName, done = std::move(done)](SecretRead read) mutable {
        if (read.secret) {
            if (std::optional<DeviceIdentity> identity = decodeDeviceIdentity(*read.secret))
                return done(std::move(*identity));
            qCWarning(Log::sync) << "The stored device identity is damaged; nearby sharing stays off";
            return done(IdentityErrorCode::damaged);
        }
        if (read.error != SecretStoreError::notFound) {
            if (read.error == SecretStoreError::unavailable)
                qCInfo(Log::sync) << "No secret service: nearby sharing is off";
            return done(storeErrorCode(read.error));
        }
        createAndStore(store, deviceName, std::move(done));
    });
}

} // namespace Tolva::Nearby
