#pragma once

#include "TolvaCore/Nearby/Identity/SecretStore.h"

namespace Journeys {

// The journeys' stand-in for the desktop's Secret Service, which no test machine runs: each secret is a
// file in a folder of the journey's home, so a program started again finds the identity it made. Only
// the journey host uses it; answers come from the event loop, as the real store's do.
class JourneySecretStore final : public Tolva::Nearby::SecretStore {
public:
    explicit JourneySecretStore(QString folder) : folder_(std::move(folder)) {}

    void read(const QString& key, std::function<void(Tolva::Nearby::SecretRead)> done) override;
    void write(const QString& key, const QByteArray& secret,
               std::function<void(std::optional<Tolva::Nearby::SecretStoreError>)> done) override;
    void remove(const QString& key, std::function<void(std::optional<Tolva::Nearby::SecretStoreError>)> done) override;

private:
    QString path(const QString& key) const;

    QString folder_;
};

} // namespace Journeys
