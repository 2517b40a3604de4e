// The journeys' stand-in secret store: each secret a file in the journey's home, so a restart finds it.
#include "JourneySecretStore.h"

#include <QDir>
#include <QFile>
#include <QTimer>

namespace Journeys {

using Tolva::Nearby::SecretRead;
using Tolva::Nearby::SecretStoreError;

// The key's UTF-8 bytes in hex give a file name without slashes or dots, whatever the key holds:
// "a/b" becomes "612f62".
QString JourneySecretStore::path(const QString& key) const
{
    return folder_ + QLatin1Char('/') + QString::fromLatin1(key.toUtf8().toHex());
}

void JourneySecretStore::read(const QString& key, std::function<void(SecretRead)> done)
{
    SecretRead result;
    QFile file(path(key));
    // Whether the file exists is asked once opening has failed, to tell an absent secret from an
    // unreadable one.
    if (file.open(QIODevice::ReadOnly))
        result.secret = file.readAll();
    else
        result.error = file.exists() ? SecretStoreError::failed : SecretStoreError::notFound;
    // The answer waits for the event loop, so `done` runs after this call has returned; it holds
    // copies and needs nothing of the store.
    QTimer::singleShot(0, [done = std::move(done), result] { done(result); });
}

void JourneySecretStore::write(const QString& key, const QByteArray& secret,
                               std::function<void(std::optional<SecretStoreError>)> done)
{
    std::optional<SecretStoreError> error;
    QDir().mkpath(folder_);
    QFile file(path(key));
    // A shorter secret leaves no tail of the old one; the flush brings out a write error that
    // closing would hide.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(secret) != secret.size() || !file.flush())
        error = SecretStoreError::failed;
    QTimer::singleShot(0, [done = std::move(done), error] { done(error); });
}

void JourneySecretStore::remove(const QString& key, std::function<void(std::optional<SecretStoreError>)> done)
{
    std::optional<SecretStoreError> error;
    // Removing an absent secret counts as success.
    if (QFile file(path(key)); file.exists() && !file.remove())
        error = SecretStoreError::failed;
    QTimer::singleShot(0, [done = std::move(done), error] { done(error); });
}

} // namespace Journeys
