#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

class QIODevice;

namespace Tolva::Nearby {

enum class FrameError {
    tooLarge, // a frame announced more bytes than the reader takes: the stream is dropped
};

// Cuts a session's byte stream into messages: each is a 4-byte big-endian length and that many bytes.
// A length above the bound is an error and the reader takes nothing more. A message is read into an
// array of its own as its bytes come, so it is copied once on its way in; memory held stays below the
// bound plus one read. Owned by one session, touched on its thread only.
class FrameReader {
public:
    static constexpr quint32 defaultMaximumFrame = 512u * 1024 * 1024;

    explicit FrameReader(quint32 maximumFrame = defaultMaximumFrame) : maximumFrame_(maximumFrame) {}

    // Takes more bytes; false once the stream is broken.
    bool append(QByteArrayView bytes);
    // The next whole message of the bytes appended, if one has arrived.
    std::optional<QByteArray> next();
    // The next whole message read straight from the device, reading only what it has; none until one
    // is whole or once the stream is broken. Not mixed with `append`.
    std::optional<QByteArray> readFrom(QIODevice& device);

    // Takes effect from the next frame whose length is read.
    void setMaximumFrame(quint32 maximumFrame) noexcept { maximumFrame_ = maximumFrame; }

    std::optional<FrameError> error() const noexcept { return error_; }
    // Bytes taken but not yet handed out as messages.
    qsizetype buffered() const noexcept { return input_.size() - consumed_ + headerFilled_ + filled_; }

    static QByteArray frame(QByteArrayView payload);
    // The 4-byte head of a frame of `size` bytes.
    static QByteArray head(qsizetype size);

private:
    // Reads through `read(into, at most) -> bytes read` until a message is whole or nothing more comes.
    template <typename Read>
    std::optional<QByteArray> step(Read&& read);
    bool tooLarge(quint32 length);
    void breakStream();

    quint32 maximumFrame_;
    char header_[4] = {};
    qsizetype headerFilled_ = 0;
    qsizetype length_ = -1; // of the message being read; none between messages
    QByteArray body_;       // its bytes so far, grown as they come for a large one
    qsizetype filled_ = 0;
    QByteArray input_; // appended bytes not yet read
    qsizetype consumed_ = 0;
    std::optional<FrameError> error_;
};

} // namespace Tolva::Nearby
