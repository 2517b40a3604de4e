#pragma once

#include <QByteArrayView>
#include <QString>

struct evp_md_ctx_st;

namespace Tolva {

// SHA-256 through OpenSSL (hardware-accelerated where the processor allows), fed piece by piece.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(QByteArrayView bytes);
    // 64 lowercase hexadecimal digits; the hash is finished afterwards.
    QString hex();

    static QString hex(QByteArrayView bytes);

private:
    evp_md_ctx_st* context_;
};

} // namespace Tolva
