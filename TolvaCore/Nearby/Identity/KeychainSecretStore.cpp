#include "TolvaCore/Nearby/Identity/KeychainSecretStore.h"

#include "VeskKitCore/Logging/LogCategories.h"

#include <qt6keychain/keychain.h>

namespace Tolva::Nearby {
namespace {

const QString serviceName = QStringLiteral("Tolva");

SecretStoreError errorOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::EntryNotFound:
        return SecretStoreError::notFound;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
        return SecretStoreError::unavailable;
    default:
        return SecretStoreError::failed;
    }
}

} // namespace

void KeychainSecretStore::read(const QString& key, std::function<void(SecretRead)> done)
{
    auto* job = new QKeychain::ReadPasswordJob(serviceName); // deletes itself once finished
    job->setKey(key);
    QObject::connect(job, &QKeychain::Job::finished, [done = std::move(done)](QKeychain::Job* finished) {
        SecretRead result;
        if (finished->error() == QKeychain::NoError) {
            result.secret = static_cast<QKeychain::ReadPasswordJob*>(finished)->binaryData();
        } else {
            result.error = errorOf(finished->error());
            if (result.error != SecretStoreError::notFound)
                qCWarning(Log::sync) << "Secret service read failed:" << finished->errorString();
        }
        done(result);
    });
    job->start();
}

void KeychainSecretStore::write(const QString& key, const QByteArray& secret,
                                std::function<void(std::optional<SecretStoreError>)> done)
{
    auto* job = new QKeychain::WritePasswordJob(serviceName);
    job->setKey(key);
    job->setBinaryData(secret);
    QObject::connect(job, &QKeychain::Job::finished, [done = std::move(done)](QKeychain::Job* finished) {
        if (finished->error() == QKeychain::NoError)
            return done(std::nullopt);
        qCWarning(Log::sync) << "Secret service write failed:" << finished->errorString();
        done(errorOf(finished->error()));
    });
    job->start();
}

void KeychainSecretStore::remove(const QString& key, std::function<void(std::optional<SecretStoreError>)> done)
{
    auto* job = new QKeychain::DeletePasswordJob(serviceName);
    job->setKey(key);
    QObject::connect(job, &QKeychain::Job::finished, [done = std::move(done)](QKeychain::Job* finished) {
        if (finished->error() == QKeychain::NoError || finished->error() == QKeychain::EntryNotFound)
            return done(std::nullopt);
        qCWarning(Log::sync) << "Secret service removal failed:" << finished->errorString();
        done(errorOf(finished->error()));
    });
    job->start();
}

} // namespace Tolva::Nearby
