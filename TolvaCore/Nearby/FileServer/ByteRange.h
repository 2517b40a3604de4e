#pragma once

#include <QString>

#include <optional>

namespace Tolva::FileServer {

// The bytes a download sends, from the request's "range" value and the file's size. One range only;
// a value that does not begin with "bytes=" asks for the whole file. "bytes=-N" is the final N bytes.
struct ByteRangeChoice {
    enum class Kind {
        whole,        // 200 with the whole file
        partial,      // 206 with first..last (inclusive)
        invalid,      // 416 "Invalid range": no usable number
        outOfBounds,  // 416 "Range out of bounds": nothing of the file lies in it (also any range of an empty file)
    };
    Kind kind = Kind::whole;
    quint64 first = 0;
    quint64 last = 0;

    quint64 length() const { return last - first + 1; }
};

ByteRangeChoice chooseByteRange(const std::optional<QString>& rangeValue, quint64 fileSize);

// A decimal unsigned 64-bit number with an optional leading "+"; none on anything else or overflow.
std::optional<quint64> parseUnsigned(QStringView text);

} // namespace Tolva::FileServer
