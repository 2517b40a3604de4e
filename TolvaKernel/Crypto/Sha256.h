#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

struct evp_md_ctx_st;

namespace Tolva {

// SHA-256 through OpenSSL (hardware-accelerated where the processor allows), fed piece by piece.
// No shared state: one owner feeds a hash on its own thread.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(QByteArrayView bytes);
    // The text's UTF-8.
    void add(QStringView text);
    // Lowercase hexadecimal digits of the first `byteCount` bytes of the digest (all 32 by default, 64
    // digits); the hash is finished afterwards.
    QString hex(qsizetype byteCount = 32);

    static QString hex(QByteArrayView bytes);

private:
    void release();

    evp_md_ctx_st* context_ = nullptr;
};

} // namespace Tolva
