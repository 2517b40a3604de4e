#pragma once

#include <QString>

#include <optional>

namespace Tolva {

// A file's modification time and size, which together tell whether a cached read is still valid.
struct FileStamp {
    // Seconds since 2001-01-01 UTC, from the file's nanosecond time; two reads of an unchanged file
    // give the same value.
    double modificationDate = 0;
    qint64 size = 0;

    bool operator==(const FileStamp& other) const = default;

    // None when the file's attributes cannot be read.
    static std::optional<FileStamp> of(const QString& path);
};

} // namespace Tolva
