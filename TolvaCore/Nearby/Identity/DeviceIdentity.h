#pragma once

#include "Platform/Nearby/CertificateFingerprint.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace Tolva::Nearby {

// This device's TLS identity: a self-signed certificate and its private key, both PEM. Other devices know
// this one by the certificate's fingerprint, so the pair is made once and kept.
struct DeviceIdentity {
    QByteArray certificatePem;
    QByteArray privateKeyPem;
    QString fingerprint; // lower-case hex SHA-256 of the certificate's DER form

    // Both PEM blocks, certificate first: the form the secret store keeps.
    QByteArray encoded() const;
};

// Makes a new P-256 key and a certificate for it signed by itself, named `commonName`. Throws
// IdentityError::creationFailed when OpenSSL refuses.
DeviceIdentity makeDeviceIdentity(const QString& commonName);

// Reads the stored form back; none unless it holds a certificate and the private key that belongs to it.
std::optional<DeviceIdentity> decodeDeviceIdentity(const QByteArray& encoded);

// Whether the text has a fingerprint's form: 64 lower-case hexadecimal digits.
bool isFingerprint(const QString& text);

} // namespace Tolva::Nearby
