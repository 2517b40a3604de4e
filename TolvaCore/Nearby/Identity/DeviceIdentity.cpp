#include "TolvaCore/Nearby/Identity/DeviceIdentity.h"

#include "TolvaCore/Nearby/Identity/IdentityError.h"


#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <memory>

namespace Tolva::Nearby {
namespace {

template <auto Free>
struct Deleter {
    template <typename T>
    void operator()(T* p) const noexcept { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO_free_all>>;
using BigNumber = std::unique_ptr<BIGNUM, Deleter<BN_free>>;

constexpr long validitySeconds = 30L * 365 * 24 * 3600;

[[noreturn]] void fail(const char* what)
{
    throw IdentityError(IdentityErrorCode::creationFailed, what);
}

QByteArray bioBytes(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, static_cast<qsizetype>(size));
}

Bio readBio(const QByteArray& bytes)
{
    return Bio(BIO_new_mem_buf(bytes.constData(), static_cast<int>(bytes.size())));
}

void setRandomSerial(X509* certificate)
{
    BigNumber serial(BN_new());
    if (!serial || !BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY)
        || !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate)))
        fail("cannot make a certificate serial number");
}

} // namespace

QByteArray DeviceIdentity::encoded() const
{
    return certificatePem + privateKeyPem;
}

DeviceIdentity makeDeviceIdentity(const QString& commonName)
{
    Key key(EVP_EC_gen("P-256"));
    Certificate certificate(X509_new());
    if (!key || !certificate)
        fail("cannot make a device key");
    X509_set_version(certificate.get(), 2);
    setRandomSerial(certificate.get());
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), validitySeconds);
    X509_set_pubkey(certificate.get(), key.get());
    X509_NAME* name = X509_get_subject_name(certificate.get());
    const QByteArray cn = (commonName.isEmpty() ? QStringLiteral("Tolva") : commonName).left(64).toUtf8();
    if (!X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.constData()),
                                    static_cast<int>(cn.size()), -1, 0)
        || !X509_set_issuer_name(certificate.get(), name) || !X509_sign(certificate.get(), key.get(), EVP_sha256()))
        fail("cannot sign the device certificate");

    Bio certificateOut(BIO_new(BIO_s_mem()));
    Bio keyOut(BIO_new(BIO_s_mem()));
    if (!certificateOut || !keyOut || !PEM_write_bio_X509(certificateOut.get(), certificate.get())
        || !PEM_write_bio_PrivateKey(keyOut.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr))
        fail("cannot write the device identity");
    return {bioBytes(certificateOut.get()), bioBytes(keyOut.get()), certificateFingerprint(certificateDer(certificate.get()))};
}

std::optional<DeviceIdentity> decodeDeviceIdentity(const QByteArray& encoded)
{
    // Certificate and key are read from separate buffers so that each reader sees only its own block.
    const qsizetype keyStart = encoded.indexOf("-----BEGIN PRIVATE KEY-----");
    if (keyStart <= 0)
        return std::nullopt;
    const QByteArray certificatePem = encoded.first(keyStart);
    const QByteArray keyPem = encoded.sliced(keyStart);
    Bio certificateIn = readBio(certificatePem);
    Bio keyIn = readBio(keyPem);
    if (!certificateIn || !keyIn)
        return std::nullopt;
    Certificate certificate(PEM_read_bio_X509(certificateIn.get(), nullptr, nullptr, nullptr));
    Key key(PEM_read_bio_PrivateKey(keyIn.get(), nullptr, nullptr, nullptr));
    if (!certificate || !key || X509_check_private_key(certificate.get(), key.get()) != 1)
        return std::nullopt;
    return DeviceIdentity{certificatePem, keyPem, certificateFingerprint(certificateDer(certificate.get()))};
}

bool isFingerprint(const QString& text)
{
    if (text.size() != 64)
        return false;
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

} // namespace Tolva::Nearby
