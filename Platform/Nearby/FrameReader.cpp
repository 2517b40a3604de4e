#include "Platform/Nearby/FrameReader.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace Tolva::Nearby {
namespace {

constexpr qsizetype headerSize = 4;
// A message up to this size gets its whole array at once; a larger one grows as its bytes come, so an
// announced length alone does not take memory.
constexpr qsizetype wholeAllocation = 16 * 1024 * 1024;

} // namespace

bool FrameReader::tooLarge(quint32 length)
{
    if (length <= maximumFrame_)
        return false;
    breakStream();
    return true;
}

void FrameReader::breakStream()
{
    error_ = FrameError::tooLarge;
    input_.clear();
    consumed_ = 0;
    body_.clear();
    headerFilled_ = filled_ = 0;
    length_ = -1;
}

bool FrameReader::append(QByteArrayView bytes)
{
    if (error_)
        return false;
    // Drop what was read before growing, so a long session does not keep every past message.
    if (consumed_ > 0) {
        input_.remove(0, consumed_);
        consumed_ = 0;
    }
    input_.append(bytes);
    // A length above the bound is caught as soon as it is here.
    if (length_ < 0 && headerFilled_ == 0 && input_.size() >= headerSize)
        return !tooLarge(qFromBigEndian<quint32>(input_.constData()));
    return true;
}

std::optional<QByteArray> FrameReader::next()
{
    return step([this](char* into, qsizetype most) {
        const qsizetype taken = std::min(most, input_.size() - consumed_);
        std::memcpy(into, input_.constData() + consumed_, static_cast<size_t>(taken));
        consumed_ += taken;
        return taken;
    });
}

std::optional<QByteArray> FrameReader::readFrom(QIODevice& device)
{
    return step([&device](char* into, qsizetype most) { return static_cast<qsizetype>(device.read(into, most)); });
}

template <typename Read>
std::optional<QByteArray> FrameReader::step(Read&& read)
{
    while (!error_) {
        if (length_ < 0) {
            const qsizetype got = headerFilled_ < headerSize ? read(header_ + headerFilled_, headerSize - headerFilled_) : 0;
            if (got <= 0)
                return std::nullopt;
            headerFilled_ += got;
            if (headerFilled_ < headerSize)
                continue;
            const quint32 length = qFromBigEndian<quint32>(header_);
            if (tooLarge(length))
                return std::nullopt;
            headerFilled_ = 0;
            length_ = static_cast<qsizetype>(length);
            body_ = QByteArray(std::min(length_, wholeAllocation), Qt::Uninitialized);
            filled_ = 0;
        }
        if (filled_ == length_) {
            length_ = -1;
            filled_ = 0;
            return std::exchange(body_, {});
        }
        if (filled_ == body_.size())
            body_.resize(std::min(length_, body_.size() * 2));
        const qsizetype got = read(body_.data() + filled_, body_.size() - filled_);
        if (got <= 0)
            return std::nullopt;
        filled_ += got;
    }
    return std::nullopt;
}

QByteArray FrameReader::head(qsizetype size)
{
    QByteArray out(headerSize, Qt::Uninitialized);
    qToBigEndian<quint32>(static_cast<quint32>(size), out.data());
    return out;
}

QByteArray FrameReader::frame(QByteArrayView payload)
{
    QByteArray out = head(payload.size());
    out.append(payload);
    return out;
}

} // namespace Tolva::Nearby
