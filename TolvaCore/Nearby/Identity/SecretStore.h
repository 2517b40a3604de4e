#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace Tolva::Nearby {

enum class SecretStoreError {
    notFound,    // nothing stored under the key
    unavailable, // no secret service on this session bus
    failed,      // the service refused
};

struct SecretRead {
    std::optional<QByteArray> secret;
    SecretStoreError error = SecretStoreError::failed; // meaningful only without a secret
};

// Where secrets live. Both calls return at once and answer later on the caller's thread, which must run
// an event loop; never a clear-text fallback.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    virtual void read(const QString& key, std::function<void(SecretRead)> done) = 0;
    virtual void write(const QString& key, const QByteArray& secret,
                       std::function<void(std::optional<SecretStoreError>)> done) = 0;
    // Nothing stored under the key afterwards; removing what is not there succeeds.
    virtual void remove(const QString& key, std::function<void(std::optional<SecretStoreError>)> done) = 0;
};

// Keeps secrets in memory, for tests; can be told to act as if no secret service ran.
class MemorySecretStore final : public SecretStore {
public:
    void read(const QString& key, std::function<void(SecretRead)> done) override;
    void write(const QString& key, const QByteArray& secret,
               std::function<void(std::optional<SecretStoreError>)> done) override;
    void remove(const QString& key, std::function<void(std::optional<SecretStoreError>)> done) override;

    void setUnavailable(bool unavailable) { unavailable_ = unavailable; }
    std::optional<QByteArray> stored(const QString& key) const;
    void put(const QString& key, const QByteArray& secret) { secrets_[key] = secret; }

private:
    std::map<QString, QByteArray> secrets_;
    bool unavailable_ = false;
};

} // namespace Tolva::Nearby
