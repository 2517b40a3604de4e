#include "TolvaCore/Nearby/Identity/SecretStore.h"

#include <QTimer>

namespace Tolva::Nearby {

// Answers come from the event loop, as the real store's do, so callers cannot rely on an early answer.
void MemorySecretStore::read(const QString& key, std::function<void(SecretRead)> done)
{
    SecretRead result;
    if (unavailable_)
        result.error = SecretStoreError::unavailable;
    else if (const auto it = secrets_.find(key); it != secrets_.end())
        result.secret = it->second;
    else
        result.error = SecretStoreError::notFound;
    QTimer::singleShot(0, [done = std::move(done), result] { done(result); });
}

void MemorySecretStore::write(const QString& key, const QByteArray& secret,
                              std::function<void(std::optional<SecretStoreError>)> done)
{
    std::optional<SecretStoreError> error;
    if (unavailable_)
        error = SecretStoreError::unavailable;
    else
        secrets_[key] = secret;
    QTimer::singleShot(0, [done = std::move(done), error] { done(error); });
}

void MemorySecretStore::remove(const QString& key, std::function<void(std::optional<SecretStoreError>)> done)
{
    std::optional<SecretStoreError> error;
    if (unavailable_)
        error = SecretStoreError::unavailable;
    else
        secrets_.erase(key);
    QTimer::singleShot(0, [done = std::move(done), error] { done(error); });
}

std::optional<QByteArray> MemorySecretStore::stored(const QString& key) const
{
    const auto it = secrets_.find(key);
    return it == secrets_.end() ? std::nullopt : std::optional<QByteArray>(it->second);
}

} // namespace Tolva::Nearby
