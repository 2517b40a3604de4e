/*
 * Encodes an OpenSSL certificate to DER and hashes DER to text; a failed encoding stays empty
 * through both.
 */
#include "Platform/Nearby/CertificateFingerprint.h"

#include <QCryptographicHash>

#include <openssl/x509.h>

namespace Tolva::Nearby {

QString certificateFingerprint(const QByteArray& der)
{
    // Hashing no bytes would still give 64 plausible digits.
    if (der.isEmpty())
        return {};
    return QString::fromLatin1(QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex());
}

QByteArray certificateDer(x509_st* certificate)
{
    // A null output only measures.
    const int size = i2d_X509(certificate, nullptr);
    if (size <= 0)
        return {};
    QByteArray der(size, Qt::Uninitialized);
    // i2d_X509 advances this pointer past what it writes, hence a separate variable.
    auto* out = reinterpret_cast<unsigned char*>(der.data());
    i2d_X509(certificate, &out);
    return der;
}

} // namespace Tolva::Nearby
