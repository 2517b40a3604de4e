#pragma once

#include "TolvaCore/Nearby/Identity/SecretStore.h"

namespace Tolva::Nearby {

// The desktop's Secret Service through QtKeychain, under the service name "Tolva". Main thread: the
// jobs answer through the main event loop.
class KeychainSecretStore final : public SecretStore {
public:
    void read(const QString& key, std::function<void(SecretRead)> done) override;
    void write(const QString& key, const QByteArray& secret,
               std::function<void(std::optional<SecretStoreError>)> done) override;
    void remove(const QString& key, std::function<void(std::optional<SecretStoreError>)> done) override;
};

} // namespace Tolva::Nearby
