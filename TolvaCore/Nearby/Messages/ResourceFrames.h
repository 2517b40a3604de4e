#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

namespace Tolva::Multipeer {

// A file sent over a session travels as three kinds of frame, each told by its magic: a start naming the
// file and its size, chunks of its bytes, and an end saying whether the sender read it whole. The
// sender numbers its files; numbers are per session direction.
struct ResourceStart {
    quint64 id = 0;
    quint64 size = 0;
    QString name;
    bool operator==(const ResourceStart&) const = default;
};
struct ResourceChunk {
    quint64 id = 0;
    QByteArray bytes;
    bool operator==(const ResourceChunk&) const = default;
};
struct ResourceEnd {
    quint64 id = 0;
    bool complete = false;
    bool operator==(const ResourceEnd&) const = default;
};
using ResourceFrame = std::variant<ResourceStart, ResourceChunk, ResourceEnd>;

// The bytes of one chunk at most.
inline constexpr qint64 resourceChunkSize = 1024 * 1024;

QByteArray encodeResourceFrame(const ResourceFrame& frame);
// Whether the message is a resource frame at all (by its magic), whatever else it holds.
bool isResourceFrame(QByteArrayView message);
// None for a resource frame that is cut short or holds a name that is not UTF-8. A chunk's bytes are not
// copied: they point into `message` and are to be used before it goes.
std::optional<ResourceFrame> decodeResourceFrame(QByteArrayView message);
// A chunk frame with room for `size` bytes after its head, to be read into at `chunkBytes(frame)`.
QByteArray makeChunkFrame(quint64 id, qint64 size);
char* chunkBytes(QByteArray& frame);

} // namespace Tolva::Multipeer
