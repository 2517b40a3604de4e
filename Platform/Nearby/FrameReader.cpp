#include "Platform/Nearby/FrameReader.h"

#include <QtEndian>

namespace Tolva::Nearby {
namespace {

constexpr qsizetype headerSize = 4;

} // namespace

bool FrameReader::append(QByteArrayView bytes)
{
    if (error_)
        return false;
    // Drop what was handed out before growing, so a long session does not keep every past message.
    if (consumed_ > 0) {
        buffer_.remove(0, consumed_);
        consumed_ = 0;
    }
    buffer_.append(bytes);
    if (buffered() >= headerSize) {
        const quint32 length = qFromBigEndian<quint32>(buffer_.constData() + consumed_);
        if (length > maximumFrame_) {
            error_ = FrameError::tooLarge;
            buffer_.clear();
            return false;
        }
    }
    return true;
}

std::optional<QByteArray> FrameReader::next()
{
    if (error_ || buffered() < headerSize)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(buffer_.constData() + consumed_);
    if (length > maximumFrame_) {
        error_ = FrameError::tooLarge;
        buffer_.clear();
        consumed_ = 0;
        return std::nullopt;
    }
    if (buffered() - headerSize < static_cast<qsizetype>(length))
        return std::nullopt;
    QByteArray message = buffer_.mid(consumed_ + headerSize, length);
    consumed_ += headerSize + length;
    return message;
}

QByteArray FrameReader::frame(QByteArrayView payload)
{
    QByteArray out(headerSize, Qt::Uninitialized);
    qToBigEndian<quint32>(static_cast<quint32>(payload.size()), out.data());
    out.append(payload);
    return out;
}

} // namespace Tolva::Nearby
