#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace Tolva::Nearby {

enum class FrameError {
    tooLarge, // a frame announced more bytes than the reader takes: the stream is dropped
};

// Cuts a session's byte stream into messages: each is a 4-byte big-endian length and that many bytes.
// A length above the bound is an error and the reader takes nothing more; memory held stays below the
// bound plus one read. Owned by one session, touched on its thread only.
class FrameReader {
public:
    static constexpr quint32 defaultMaximumFrame = 512u * 1024 * 1024;

    explicit FrameReader(quint32 maximumFrame = defaultMaximumFrame) : maximumFrame_(maximumFrame) {}

    // Takes more bytes; false once the stream is broken.
    bool append(QByteArrayView bytes);
    // The next whole message, if one has arrived.
    std::optional<QByteArray> next();

    // Takes effect from the next frame whose length is read.
    void setMaximumFrame(quint32 maximumFrame) noexcept { maximumFrame_ = maximumFrame; }

    std::optional<FrameError> error() const noexcept { return error_; }
    qsizetype buffered() const noexcept { return buffer_.size() - consumed_; }

    static QByteArray frame(QByteArrayView payload);

private:
    quint32 maximumFrame_;
    QByteArray buffer_;
    qsizetype consumed_ = 0;
    std::optional<FrameError> error_;
};

} // namespace Tolva::Nearby
