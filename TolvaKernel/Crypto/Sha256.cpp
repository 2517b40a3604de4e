#include "TolvaKernel/Crypto/Sha256.h"

#include <QByteArray>

#include <openssl/evp.h>

#include <new>

namespace Tolva {

namespace {

// Fetched once: naming the algorithm at every start makes OpenSSL look it up again under a lock, which
// costs more than hashing a song's keys.
const EVP_MD* sha256Algorithm()
{
    static EVP_MD* const algorithm = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return algorithm;
}

} // namespace

Sha256::Sha256() : context_(EVP_MD_CTX_new())
{
    if (!context_ || !sha256Algorithm() || EVP_DigestInit_ex2(context_, sha256Algorithm(), nullptr) != 1) {
        EVP_MD_CTX_free(context_);
        throw std::bad_alloc();
    }
}

Sha256::~Sha256()
{
    EVP_MD_CTX_free(context_);
}

void Sha256::add(QByteArrayView bytes)
{
    EVP_DigestUpdate(context_, bytes.data(), static_cast<std::size_t>(bytes.size()));
}

QString Sha256::hex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_, digest, &length);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length)).toHex());
}

QString Sha256::hex(QByteArrayView bytes)
{
    Sha256 hash;
    hash.add(bytes);
    return hash.hex();
}

} // namespace Tolva
