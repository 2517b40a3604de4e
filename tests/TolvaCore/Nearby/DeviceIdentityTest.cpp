// A device's identity is made once, stored, and read back only with its matching key.
#include "TolvaCore/Nearby/Identity/DeviceIdentity.h"
#include "TolvaCore/Nearby/Identity/IdentityLoader.h"
#include "TolvaCore/Nearby/Identity/SecretStore.h"

#include "Support/EventLoop.h"

#include <QSslCertificate>
#include <QSslKey>

#include <gtest/gtest.h>

using namespace Tolva::Nearby;

namespace {

std::optional<IdentityResult> loadFrom(SecretStore& store)
{
    std::optional<IdentityResult> answer;
    loadDeviceIdentity(store, QStringLiteral("Test Device"), [&](IdentityResult result) { answer = std::move(result); });
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return answer.has_value(); }));
    return answer;
}

} // namespace

TEST(DeviceIdentityTest, MadeIdentityIsASelfSignedCertificateWithItsKeyAndFingerprint)
{
    const DeviceIdentity identity = makeDeviceIdentity(QStringLiteral("Küche"));
    const QSslCertificate certificate(identity.certificatePem, QSsl::Pem);
    ASSERT_FALSE(certificate.isNull());
    EXPECT_TRUE(certificate.isSelfSigned());
    EXPECT_EQ(certificate.subjectInfo(QSslCertificate::CommonName), QStringList{QStringLiteral("Küche")});
    EXPECT_EQ(identity.fingerprint, QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex()));
    EXPECT_TRUE(isFingerprint(identity.fingerprint));
    EXPECT_FALSE(QSslKey(identity.privateKeyPem, QSsl::Ec).isNull());
    EXPECT_GT(certificate.expiryDate(), QDateTime::currentDateTimeUtc().addYears(10));
}

TEST(DeviceIdentityTest, EachMadeIdentityIsNew)
{
    EXPECT_NE(makeDeviceIdentity({}).fingerprint, makeDeviceIdentity({}).fingerprint);
}

TEST(DeviceIdentityTest, StoredFormReadsBackOnlyWithTheMatchingKey)
{
    const DeviceIdentity a = makeDeviceIdentity(QStringLiteral("A"));
    const DeviceIdentity b = makeDeviceIdentity(QStringLiteral("B"));
    const std::optional<DeviceIdentity> back = decodeDeviceIdentity(a.encoded());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->fingerprint, a.fingerprint);
    EXPECT_EQ(back->certificatePem, a.certificatePem);
    EXPECT_EQ(back->privateKeyPem, a.privateKeyPem);

    const QList<QByteArray> damaged{
        a.certificatePem + b.privateKeyPem, // someone else's key
        a.certificatePem,                   // no key
        a.privateKeyPem,                    // no certificate
        QByteArray(),
        a.encoded().left(a.encoded().size() / 2),
        QByteArray("-----BEGIN PRIVATE KEY-----\n-----END PRIVATE KEY-----\n"),
    };
    for (const QByteArray& stored : damaged)
        EXPECT_FALSE(decodeDeviceIdentity(stored)) << stored.left(80).toStdString();
}

TEST(DeviceIdentityTest, FingerprintForm)
{
    const QString good(64, u'a');
    EXPECT_TRUE(isFingerprint(good));
    for (const QString& bad : {QString(), QString(63, u'a'), QString(65, u'a'), QString(64, u'A'), QString(64, u'g'),
                               QStringLiteral("12345678-1234-1234-1234-123456789012")})
        EXPECT_FALSE(isFingerprint(bad)) << bad.toStdString();
}

TEST(DeviceIdentityTest, FirstLoadMakesAndStoresTheIdentityAndLaterLoadsKeepIt)
{
    MemorySecretStore store;
    const std::optional<IdentityResult> first = loadFrom(store);
    ASSERT_TRUE(first && std::holds_alternative<DeviceIdentity>(*first));
    const DeviceIdentity& made = std::get<DeviceIdentity>(*first);
    ASSERT_TRUE(store.stored(deviceIdentityKey()));
    EXPECT_EQ(*store.stored(deviceIdentityKey()), made.encoded());

    const std::optional<IdentityResult> second = loadFrom(store);
    ASSERT_TRUE(second && std::holds_alternative<DeviceIdentity>(*second));
    EXPECT_EQ(std::get<DeviceIdentity>(*second).fingerprint, made.fingerprint);
}

TEST(DeviceIdentityTest, WithoutSecretServiceNoIdentityIsMadeOrKept)
{
    MemorySecretStore store;
    store.setUnavailable(true);
    const std::optional<IdentityResult> result = loadFrom(store);
    ASSERT_TRUE(result && std::holds_alternative<IdentityErrorCode>(*result));
    EXPECT_EQ(std::get<IdentityErrorCode>(*result), IdentityErrorCode::storeUnavailable);
    store.setUnavailable(false);
    EXPECT_FALSE(store.stored(deviceIdentityKey()));
}

TEST(DeviceIdentityTest, DamagedStoredIdentityIsReportedAndNotReplaced)
{
    MemorySecretStore store;
    store.put(deviceIdentityKey(), QByteArray("not a certificate"));
    const std::optional<IdentityResult> result = loadFrom(store);
    ASSERT_TRUE(result && std::holds_alternative<IdentityErrorCode>(*result));
    EXPECT_EQ(std::get<IdentityErrorCode>(*result), IdentityErrorCode::damaged);
    EXPECT_EQ(*store.stored(deviceIdentityKey()), QByteArray("not a certificate"));
}
