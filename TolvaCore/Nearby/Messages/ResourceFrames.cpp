#include "TolvaCore/Nearby/Messages/ResourceFrames.h"

#include <QStringDecoder>
#include <QtEndian>

#include <cstring>

namespace Tolva::Multipeer {
namespace {

constexpr QByteArrayView startMagic("TOLF");
constexpr QByteArrayView chunkMagic("TOLC");
constexpr QByteArrayView endMagic("TOLE");
constexpr qsizetype magicSize = 4;
constexpr qsizetype numberSize = 8;

void appendNumber(QByteArray& out, quint64 value)
{
    char bytes[numberSize];
    qToBigEndian(value, bytes);
    out.append(bytes, numberSize);
}

quint64 numberAt(QByteArrayView bytes, qsizetype offset)
{
    return qFromBigEndian<quint64>(bytes.data() + offset);
}

} // namespace

QByteArray encodeResourceFrame(const ResourceFrame& frame)
{
    QByteArray out;
    if (const auto* start = std::get_if<ResourceStart>(&frame)) {
        out.append(startMagic);
        appendNumber(out, start->id);
        appendNumber(out, start->size);
        out.append(start->name.toUtf8());
    } else if (const auto* chunk = std::get_if<ResourceChunk>(&frame)) {
        out.reserve(magicSize + numberSize + chunk->bytes.size());
        out.append(chunkMagic);
        appendNumber(out, chunk->id);
        out.append(chunk->bytes);
    } else {
        const auto& end = std::get<ResourceEnd>(frame);
        out.append(endMagic);
        appendNumber(out, end.id);
        out.append(end.complete ? '\1' : '\0');
    }
    return out;
}

QByteArray makeChunkFrame(quint64 id, qint64 size)
{
    QByteArray frame(magicSize + numberSize + size, Qt::Uninitialized);
    std::memcpy(frame.data(), chunkMagic.data(), magicSize);
    qToBigEndian(id, frame.data() + magicSize);
    return frame;
}

char* chunkBytes(QByteArray& frame)
{
    return frame.data() + magicSize + numberSize;
}

bool isResourceFrame(QByteArrayView message)
{
    return message.startsWith(startMagic) || message.startsWith(chunkMagic) || message.startsWith(endMagic);
}

std::optional<ResourceFrame> decodeResourceFrame(QByteArrayView message)
{
    if (message.size() < magicSize + numberSize)
        return std::nullopt;
    const quint64 id = numberAt(message, magicSize);
    const QByteArrayView rest = message.sliced(magicSize + numberSize);
    if (message.startsWith(chunkMagic))
        return ResourceChunk{id, QByteArray::fromRawData(rest.data(), rest.size())};
    if (message.startsWith(endMagic)) {
        if (rest.size() != 1)
            return std::nullopt;
        return ResourceEnd{id, rest[0] == '\1'};
    }
    if (!message.startsWith(startMagic) || rest.size() < numberSize)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString name = utf8(rest.sliced(numberSize));
    if (utf8.hasError())
        return std::nullopt;
    return ResourceStart{id, numberAt(rest, 0), std::move(name)};
}

} // namespace Tolva::Multipeer
