#include "TagBridge/EmbeddedPicture.h"

#include <QFile>
#include <QFileInfo>

#include <aifffile.h>
#include <attachedpictureframe.h>
#include <id3v2tag.h>
#include <mp4file.h>
#include <mp4tag.h>
#include <mpegfile.h>
#include <tbytevectorstream.h>
#include <tfilestream.h>
#include <wavfile.h>

#include <memory>

namespace Tolva::EmbeddedPicture {

namespace {

std::optional<QByteArray> bytesOf(const TagLib::ByteVector& data)
{
    if (data.isEmpty())
        return std::nullopt;
    return QByteArray(data.data(), static_cast<qsizetype>(data.size()));
}

std::optional<QByteArray> firstAttachedPicture(TagLib::ID3v2::Tag* tag)
{
    if (!tag)
        return std::nullopt;
    const auto& frames = tag->frameListMap();
    const auto found = frames.find("APIC");
    if (found == frames.end() || found->second.isEmpty())
        return std::nullopt;
    const auto* picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(found->second.front());
    return picture ? bytesOf(picture->picture()) : std::nullopt;
}

std::optional<QByteArray> firstCover(TagLib::MP4::Tag* tag)
{
    if (!tag || !tag->contains("covr"))
        return std::nullopt;
    const auto covers = tag->item("covr").toCoverArtList();
    if (covers.isEmpty())
        return std::nullopt;
    return bytesOf(covers.front().data());
}

std::optional<QByteArray> readStream(TagLib::IOStream* stream, const QString& extension)
{
    const QString kind = extension.toLower();
    if (kind == QLatin1String("mp3")) {
        TagLib::MPEG::File file(stream, TagLib::ID3v2::FrameFactory::instance(), false);
        return file.isValid() ? firstAttachedPicture(file.ID3v2Tag(false)) : std::nullopt;
    }
    if (kind == QLatin1String("m4a") || kind == QLatin1String("mp4") || kind == QLatin1String("m4b")) {
        TagLib::MP4::File file(stream, false);
        return file.isValid() ? firstCover(file.tag()) : std::nullopt;
    }
    if (kind == QLatin1String("wav") || kind == QLatin1String("wave")) {
        TagLib::RIFF::WAV::File file(stream, false);
        return file.isValid() && file.hasID3v2Tag() ? firstAttachedPicture(file.ID3v2Tag()) : std::nullopt;
    }
    if (kind == QLatin1String("aif") || kind == QLatin1String("aiff")) {
        TagLib::RIFF::AIFF::File file(stream, false);
        return file.isValid() && file.hasID3v2Tag() ? firstAttachedPicture(file.tag()) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::optional<QByteArray> read(const QString& path)
{
    TagLib::FileStream stream(QFile::encodeName(path).constData(), true);
    if (!stream.isOpen())
        return std::nullopt;
    return readStream(&stream, QFileInfo(path).suffix());
}

std::optional<QByteArray> readFromBytes(const QByteArray& fileBytes, const QString& extension)
{
    TagLib::ByteVector data(fileBytes.constData(), static_cast<unsigned int>(fileBytes.size()));
    TagLib::ByteVectorStream stream(data);
    return readStream(&stream, extension);
}

} // namespace Tolva::EmbeddedPicture
