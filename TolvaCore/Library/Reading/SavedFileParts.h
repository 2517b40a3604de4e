#pragma once

// The parts of a file the search keeps beside the library and later maps in place: each part is padded
// to 8 bytes, so values of up to 8 bytes are read where they lie, and the parts after the header carry
// a checksum, so a damaged file is never searched.

#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QtGlobal>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace Tolva::SavedFileParts {

constexpr std::size_t paddedToWords(std::size_t bytes)
{
    return (bytes + 7) & ~std::size_t(7);
}

// Of the parts after the header, taken part by part in file order. The same in every process: Qt's
// hashes mix in a seed of their own process, which would make every launch refuse what the one before
// saved. Four lanes of eight bytes, each multiplied and rotated, then mixed down: it sees any changed,
// moved or missing bytes, at the speed of memory.
class Checksum {
public:
    void add(const void* data, std::size_t bytes)
    {
        const auto* at = static_cast<const unsigned char*>(data);
        const unsigned char* const end = at + bytes;
        std::uint64_t lanes[4] = {value_ + prime1 + prime2, value_ + prime2, value_, value_ - prime1};
        for (; end - at >= 32; at += 32)
            for (std::size_t lane = 0; lane < 4; ++lane)
                lanes[lane] = round(lanes[lane], word(at + 8 * lane));
        std::uint64_t sum = std::rotl(lanes[0], 1) + std::rotl(lanes[1], 7) + std::rotl(lanes[2], 12) + std::rotl(lanes[3], 18);
        for (; end - at >= 8; at += 8)
            sum = std::rotl(sum ^ round(0, word(at)), 27) * prime1 + prime4;
        for (; at < end; ++at)
            sum = std::rotl(sum ^ (*at * prime5), 11) * prime1;
        sum ^= bytes;
        sum = (sum ^ (sum >> 33)) * prime2;
        sum = (sum ^ (sum >> 29)) * prime3;
        value_ = sum ^ (sum >> 32);
    }
    std::uint64_t value() const { return value_; }

private:
    static constexpr std::uint64_t prime1 = 0x9E3779B185EBCA87ULL;
    static constexpr std::uint64_t prime2 = 0xC2B2AE3D27D4EB4FULL;
    static constexpr std::uint64_t prime3 = 0x165667B19E3779F9ULL;
    static constexpr std::uint64_t prime4 = 0x85EBCA77C2B2AE63ULL;
    static constexpr std::uint64_t prime5 = 0x27D4EB2F165667C5ULL;
    static std::uint64_t word(const unsigned char* at)
    {
        std::uint64_t value;
        std::memcpy(&value, at, sizeof(value));
        return value;
    }
    static std::uint64_t round(std::uint64_t lane, std::uint64_t word) { return std::rotl(lane + word * prime2, 31) * prime1; }

    std::uint64_t value_ = 0;
};

// Writes the parts with their padding, or (without a file) only takes their checksum.
class Writer {
public:
    explicit Writer(QSaveFile* file) : file_(file) {}
    void write(const void* data, std::size_t bytes)
    {
        static constexpr char zeros[8] = {};
        checksum_.add(data, bytes);
        const qint64 padding = qint64(paddedToWords(bytes) - bytes);
        if (file_ && (file_->write(static_cast<const char*>(data), qint64(bytes)) != qint64(bytes) ||
                      file_->write(zeros, padding) != padding))
            throw std::runtime_error("writing a search file failed: " + file_->errorString().toStdString());
    }
    std::uint64_t checksum() const { return checksum_.value(); }

private:
    QSaveFile* file_;
    Checksum checksum_;
};

// Reads parts of the mapped bytes in order; any part past the end makes the whole read fail.
class Reader {
public:
    Reader(const uchar* data, std::size_t size) : data_(data), size_(size) {}
    const uchar* take(std::size_t bytes)
    {
        if (bytes > size_ || paddedToWords(bytes) > size_ - offset_ || offset_ > size_)
            return nullptr;
        const uchar* at = data_ + offset_;
        offset_ += paddedToWords(bytes);
        checksum_.add(at, bytes);
        return at;
    }
    template <class T>
    bool copy(T& value)
    {
        const uchar* at = take(sizeof(T));
        if (at)
            std::memcpy(&value, at, sizeof(T));
        return at;
    }
    // `count` values of T in place; the parts are aligned to 8 bytes and the mapping to a page.
    template <class T>
    const T* values(std::size_t count)
    {
        static_assert(alignof(T) <= 8);
        if (count > size_ / sizeof(T))
            return nullptr;
        return reinterpret_cast<const T*>(take(count * sizeof(T)));
    }
    bool atEnd() const { return offset_ == size_; }
    // Of the parts taken since the last reset.
    std::uint64_t checksum() const { return checksum_.value(); }
    void resetChecksum() { checksum_ = {}; }

private:
    Checksum checksum_;
    const uchar* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

// A file mapped whole for reading; the file keeps the mapping while it lives.
struct Mapped {
    std::shared_ptr<QFile> file;
    const uchar* data = nullptr;
    std::size_t size = 0;
};

// None for a missing or unreadable file, or one shorter than `atLeast` bytes.
inline std::optional<Mapped> map(const QString& path, std::size_t atLeast)
{
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::ReadOnly) || file->size() < qint64(atLeast))
        return std::nullopt;
    const uchar* data = file->map(0, file->size());
    if (!data)
        return std::nullopt;
    const auto size = std::size_t(file->size());
    return Mapped{std::move(file), data, size};
}

// Each end within its text and no end before the one before it; the last one ends the text.
template <class Ends>
bool endsFit(const Ends& ends, std::uint64_t length)
{
    qsizetype previous = 0;
    for (const qsizetype end : ends) {
        if (end < previous || std::uint64_t(end) > length)
            return false;
        previous = end;
    }
    return ends.empty() || std::uint64_t(ends.back()) == length;
}

} // namespace Tolva::SavedFileParts
