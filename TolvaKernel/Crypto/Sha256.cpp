#include "TolvaKernel/Crypto/Sha256.h"

#include <QByteArray>

#include <openssl/evp.h>

#include <new>
#include <vector>

namespace Tolva {

namespace {

// Fetched once: naming the algorithm at every start makes OpenSSL look it up again under a lock, which
// costs more than hashing a song's keys.
const EVP_MD* sha256Algorithm()
{
    static EVP_MD* const algorithm = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return algorithm;
}

// One context per thread, lent to one hash at a time, so that hashing the keys of a whole library does
// not allocate a context per key.
struct LentContext {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    bool lent = false;
    ~LentContext() { EVP_MD_CTX_free(context); }
};

thread_local LentContext threadContext;

} // namespace

Sha256::Sha256()
{
    if (!threadContext.lent && threadContext.context) {
        threadContext.lent = true;
        context_ = threadContext.context;
    } else {
        context_ = EVP_MD_CTX_new();
    }
    if (!context_ || !sha256Algorithm() || EVP_DigestInit_ex2(context_, sha256Algorithm(), nullptr) != 1) {
        release();
        throw std::bad_alloc();
    }
}

Sha256::~Sha256()
{
    release();
}

void Sha256::release()
{
    if (context_ == threadContext.context)
        threadContext.lent = false;
    else
        EVP_MD_CTX_free(context_);
    context_ = nullptr;
}

void Sha256::add(QByteArrayView bytes)
{
    EVP_DigestUpdate(context_, bytes.data(), static_cast<std::size_t>(bytes.size()));
}

void Sha256::add(QStringView text)
{
    // The UTF-8 of the text in one pass, without a QByteArray per call; a surrogate, paired or lone, is
    // written as toUtf8 writes it.
    thread_local std::vector<char> buffer;
    buffer.resize(static_cast<std::size_t>(text.size()) * 3);
    char* out = buffer.data();
    for (const QChar character : text) {
        const char16_t unit = character.unicode();
        if (unit < 0x80) {
            *out++ = static_cast<char>(unit);
        } else if (unit < 0x800) {
            *out++ = static_cast<char>(0xc0 | (unit >> 6));
            *out++ = static_cast<char>(0x80 | (unit & 0x3f));
        } else if (QChar::isSurrogate(unit)) {
            add(QByteArrayView(text.toUtf8()));
            return;
        } else {
            *out++ = static_cast<char>(0xe0 | (unit >> 12));
            *out++ = static_cast<char>(0x80 | ((unit >> 6) & 0x3f));
            *out++ = static_cast<char>(0x80 | (unit & 0x3f));
        }
    }
    add(QByteArrayView(buffer.data(), out - buffer.data()));
}

QString Sha256::hex(qsizetype byteCount)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_, digest, &length);
    static constexpr char digits[] = "0123456789abcdef";
    const qsizetype used = std::min<qsizetype>(byteCount, length);
    QString text(used * 2, Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype index = 0; index < used; ++index) {
        *out++ = QLatin1Char(digits[digest[index] >> 4]);
        *out++ = QLatin1Char(digits[digest[index] & 0x0f]);
    }
    return text;
}

QString Sha256::hex(QByteArrayView bytes)
{
    Sha256 hash;
    hash.add(bytes);
    return hash.hex();
}

} // namespace Tolva
