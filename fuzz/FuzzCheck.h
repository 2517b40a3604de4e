#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// A broken invariant is a finding: say which, then abort so that libFuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                                            \
    do {                                                                                                 \
        if (!(condition)) {                                                                              \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition);      \
            std::abort();                                                                                \
        }                                                                                                \
    } while (false)

namespace FuzzInput {

inline QByteArray bytes(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// The input as text: UTF-8, or after a leading byte 0x01 raw UTF-16, so that lone surrogates and other
// code units UTF-8 cannot carry reach the reader too.
inline QString text(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || data[0] != 0x01)
        return QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString text((static_cast<qsizetype>(size) - 1) / 2, Qt::Uninitialized);
    std::memcpy(text.data(), data + 1, static_cast<std::size_t>(text.size()) * sizeof(char16_t));
    return text;
}

} // namespace FuzzInput
