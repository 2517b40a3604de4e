/*
 * Picks a concrete TagLib file class from a file's suffix and lets generic lambdas read, add or
 * remove its pictures through that format's own tag interface. Reads from disk and from memory
 * meet in readStream, which hands withFile a visitor; changes go through editFile, which needs a
 * writable stream and settles the genre texts before the edit runs. Both edits end in
 * Id3v2Genre::save, so pictures and genre reach the disk in the same save. No state outlives a
 * call: the TagLib file object lives inside withFile, on a stream the caller holds.
 */
#include "TagBridge/EmbeddedPicture.h"

#include "TagBridge/Id3v2Genre.h"

#include <QFile>
#include <QFileInfo>

#include <aifffile.h>
#include <attachedpictureframe.h>
#include <flacfile.h>
#include <flacpicture.h>
#include <id3v2tag.h>
#include <infotag.h>
#include <mp4file.h>
#include <mp4tag.h>
#include <mpegfile.h>
#include <opusfile.h>
#include <tbytevectorstream.h>
#include <tfilestream.h>
#include <tpropertymap.h>
#include <vorbisfile.h>
#include <wavfile.h>
#include <xiphcomment.h>

#include <type_traits>

namespace Tolva::EmbeddedPicture {

namespace {

// An .ogg stream is tried as Vorbis first and as Opus second, an .opus stream as Opus alone, so
// the two kinds stay apart.
enum class Kind { none, mpeg, mp4, wav, aiff, flac, ogg, opus };

// Takes the suffix without its dot and in any case: "MP3" becomes "mp3" and gives mpeg, while
// ".mp3", an empty text or an unlisted suffix gives none, which withFile answers with its fallback
// value.
Kind kindOf(const QString& extension)
{
    const QString kind = extension.toLower();
    if (kind == QLatin1String("mp3"))
        return Kind::mpeg;
    if (kind == QLatin1String("m4a") || kind == QLatin1String("mp4") || kind == QLatin1String("m4b"))
        return Kind::mp4;
    if (kind == QLatin1String("wav") || kind == QLatin1String("wave"))
        return Kind::wav;
    if (kind == QLatin1String("aif") || kind == QLatin1String("aiff"))
        return Kind::aiff;
    if (kind == QLatin1String("flac"))
        return Kind::flac;
    if (kind == QLatin1String("ogg") || kind == QLatin1String("oga"))
        return Kind::ogg;
    if (kind == QLatin1String("opus"))
        return Kind::opus;
    return Kind::none;
}

// Opens the stream as its kind of file (without audio properties) and hands the file to the visitor.
template <typename Result, typename Visitor>
Result withFile(TagLib::IOStream* stream, Kind kind, Result none, Visitor&& visit)
{
    // The visitor is compiled once per file class and can choose by type. The file object ends
    // with its case, so a visitor must return copies, not pointers into the file.
    switch (kind) {
    case Kind::mpeg: {
        TagLib::MPEG::File file(stream, TagLib::ID3v2::FrameFactory::instance(), false);
        return file.isValid() ? visit(file) : none;
    }
    case Kind::mp4: {
        TagLib::MP4::File file(stream, false);
        return file.isValid() ? visit(file) : none;
    }
    case Kind::wav: {
        TagLib::RIFF::WAV::File file(stream, false);
        return file.isValid() ? visit(file) : none;
    }
    case Kind::aiff: {
        TagLib::RIFF::AIFF::File file(stream, false);
        return file.isValid() ? visit(file) : none;
    }
    case Kind::flac: {
        TagLib::FLAC::File file(stream, TagLib::ID3v2::FrameFactory::instance(), false);
        return file.isValid() ? visit(file) : none;
    }
    case Kind::ogg: {
        {
            // The inner block destroys the Vorbis object before a second file object is opened on
            // the same stream.
            TagLib::Ogg::Vorbis::File file(stream, false);
            if (file.isValid())
                return visit(file);
        }
        // Opus streams are often named .ogg too.
        stream->seek(0);
        TagLib::Ogg::Opus::File file(stream, false);
        return file.isValid() ? visit(file) : none;
    }
    case Kind::opus: {
        TagLib::Ogg::Opus::File file(stream, false);
        return file.isValid() ? visit(file) : none;
    }
    case Kind::none:
        break;
    }
    return none;
}

std::optional<QByteArray> bytesOf(const TagLib::ByteVector& data)
{
    if (data.isEmpty())
        return std::nullopt;
    // Copies the bytes, because the picture's buffer belongs to a file object that is gone once
    // withFile returns.
    return QByteArray(data.data(), static_cast<qsizetype>(data.size()));
}

bool isFrontCover(const TagLib::ID3v2::AttachedPictureFrame& picture)
{
    return picture.type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover;
}
bool isFrontCover(const TagLib::FLAC::Picture& picture)
{
    return picture.type() == TagLib::FLAC::Picture::FrontCover;
}
TagLib::ByteVector dataOf(const TagLib::ID3v2::AttachedPictureFrame& picture)
{
    return picture.picture();
}
TagLib::ByteVector dataOf(const TagLib::FLAC::Picture& picture)
{
    return picture.data();
}

// The front cover, else the first picture; an empty one gives none (no other is tried).
template <typename Picture, typename Candidates>
std::optional<QByteArray> frontCoverOrFirst(const Candidates& candidates)
{
    // With a back cover followed by a front cover, the second is returned at once; with a back
    // cover followed by an artist picture, `first` still points to the back cover when the loop
    // ends, and that is returned.
    const Picture* first = nullptr;
    for (const auto* candidate : candidates) {
        // A frame filed under "APIC" that TagLib did not parse as a picture fails the cast and is
        // passed over.
        const auto* picture = dynamic_cast<const Picture*>(candidate);
        if (!picture)
            continue;
        if (isFrontCover(*picture))
            return bytesOf(dataOf(*picture));
        if (!first)
            first = picture;
    }
    return first ? bytesOf(dataOf(*first)) : std::nullopt;
}

std::optional<QByteArray> chosenAttachedPicture(TagLib::ID3v2::Tag* tag)
{
    if (!tag)
        return std::nullopt;
    return frontCoverOrFirst<TagLib::ID3v2::AttachedPictureFrame>(tag->frameList("APIC"));
}

std::optional<QByteArray> chosenPicture(const TagLib::List<TagLib::FLAC::Picture*>& pictures)
{
    return frontCoverOrFirst<TagLib::FLAC::Picture>(pictures);
}

std::optional<QByteArray> firstCover(TagLib::MP4::Tag* tag)
{
    if (!tag || !tag->contains("covr"))
        return std::nullopt;
    // An MP4 cover carries no front or back type, so the first of the list stands for the front
    // cover.
    const auto covers = tag->item("covr").toCoverArtList();
    if (covers.isEmpty())
        return std::nullopt;
    return bytesOf(covers.front().data());
}

// Inside the generic lambdas decltype(file) is a reference type, which would not equal a plain
// file class without the decay.
template <typename File, typename Of>
constexpr bool is = std::is_same_v<std::decay_t<Of>, File>;

template <typename Of>
constexpr bool isXiph = is<TagLib::Ogg::Vorbis::File, Of> || is<TagLib::Ogg::Opus::File, Of>;

std::optional<QByteArray> readStream(TagLib::IOStream* stream, const QString& extension)
{
    // WAV and AIFF files are asked hasID3v2Tag first, as TagLib hands out a tag object for them
    // even when the file holds none. The last branch serves Vorbis and Opus, whose pictures sit in
    // the Xiph comment.
    return withFile(stream, kindOf(extension), std::optional<QByteArray>(), [](auto& file) -> std::optional<QByteArray> {
        using F = decltype(file);
        if constexpr (is<TagLib::MPEG::File, F>)
            return chosenAttachedPicture(file.ID3v2Tag(false));
        else if constexpr (is<TagLib::MP4::File, F>)
            return firstCover(file.tag());
        else if constexpr (is<TagLib::RIFF::WAV::File, F>)
            return file.hasID3v2Tag() ? chosenAttachedPicture(file.ID3v2Tag()) : std::nullopt;
        else if constexpr (is<TagLib::RIFF::AIFF::File, F>)
            return file.hasID3v2Tag() ? chosenAttachedPicture(file.tag()) : std::nullopt;
        else if constexpr (is<TagLib::FLAC::File, F>)
            return chosenPicture(file.pictureList());
        else
            return file.tag() ? chosenPicture(file.tag()->pictureList()) : std::nullopt;
    });
}

// Only the first byte tells: "G" of GIF, 0x89 of PNG, anything else is taken for JPEG.
const char* mimeTypeOf(const QByteArray& image)
{
    if (!image.isEmpty() && image.front() == 'G')
        return "image/gif";
    // The cast matters where char is signed: there the byte 0x89 is held as -119 and would not
    // equal 137.
    if (!image.isEmpty() && static_cast<unsigned char>(image.front()) == 0x89)
        return "image/png";
    return "image/jpeg";
}

TagLib::ByteVector byteVector(const QByteArray& bytes)
{
    return TagLib::ByteVector(bytes.constData(), static_cast<unsigned int>(bytes.size()));
}

void addFrontCover(TagLib::ID3v2::Tag& tag, const QByteArray& image)
{
    auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
    frame->setMimeType(mimeTypeOf(image));
    frame->setPicture(byteVector(image));
    frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    tag.addFrame(frame); // the tag owns it
}

// The caller owns the block until addPicture takes it over, for a FLAC file as for a Xiph comment.
TagLib::FLAC::Picture* frontCoverBlock(const QByteArray& image)
{
    auto* picture = new TagLib::FLAC::Picture;
    picture->setData(byteVector(image));
    picture->setType(TagLib::FLAC::Picture::FrontCover);
    picture->setMimeType(mimeTypeOf(image));
    return picture;
}

bool editFile(const QString& path, const auto& edit)
{
    // The stream must outlive the file object withFile builds on it, as TagLib does not take
    // ownership of a stream passed in. readOnly() is asked because a stream opened for writing can
    // fall back to reading on a write-protected file.
    TagLib::FileStream stream(QFile::encodeName(path).constData(), false);
    if (!stream.isOpen() || stream.readOnly())
        return false;
    // The save rewrites the whole tag, genre included: it keeps the genre's texts as written.
    return withFile(&stream, kindOf(QFileInfo(path).suffix()), false, [&edit](auto& file) -> bool {
        Id3v2Genre::settle(&file);
        return edit(file);
    });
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
    TagLib::ByteVector data = byteVector(fileBytes);
    TagLib::ByteVectorStream stream(data);
    return readStream(&stream, extension);
}

bool add(const QByteArray& image, const QString& path)
{
    return editFile(path, [&image](auto& file) -> bool {
        using F = decltype(file);
        if constexpr (is<TagLib::MPEG::File, F>) {
            addFrontCover(*file.ID3v2Tag(true), image);
        } else if constexpr (is<TagLib::MP4::File, F>) {
            if (!file.hasMP4Tag())
                return false;
            TagLib::MP4::Tag* tag = file.tag();
            // The item is replaced as a whole, so the existing covers are fetched and the new one
            // goes to the end: a file with one cover ends up with two, and read still returns the
            // older one.
            TagLib::MP4::CoverArtList covers = tag->contains("covr") ? tag->item("covr").toCoverArtList()
                                                                     : TagLib::MP4::CoverArtList();
            const bool png = !image.isEmpty() && static_cast<unsigned char>(image.front()) == 0x89;
            covers.append(TagLib::MP4::CoverArt(png ? TagLib::MP4::CoverArt::PNG : TagLib::MP4::CoverArt::JPEG,
                                                byteVector(image)));
            tag->setItem("covr", covers);
        } else if constexpr (is<TagLib::RIFF::WAV::File, F>) {
            // A new ID3v2 tag becomes the file's main tag: it starts with what the INFO tag holds, or
            // the file's texts would read as empty from then on.
            if (!file.hasID3v2Tag())
                file.ID3v2Tag()->setProperties(file.InfoTag()->properties());
            addFrontCover(*file.ID3v2Tag(), image);
        } else if constexpr (is<TagLib::RIFF::AIFF::File, F>) {
            addFrontCover(*file.tag(), image);
        } else if constexpr (is<TagLib::FLAC::File, F>) {
            file.addPicture(frontCoverBlock(image));
        } else {
            static_assert(isXiph<F>);
            if (!file.tag())
                return false;
            file.tag()->addPicture(frontCoverBlock(image));
        }
        // For formats without an ID3v2 tag this is a plain save; for the others it also writes the
        // genre texts in a form that reads back the same.
        return Id3v2Genre::save(&file);
    });
}

bool clear(const QString& path)
{
    return editFile(path, [](auto& file) -> bool {
        using F = decltype(file);
        if constexpr (is<TagLib::MPEG::File, F>) {
            if (file.hasID3v2Tag())
                file.ID3v2Tag()->removeFrames("APIC");
        } else if constexpr (is<TagLib::MP4::File, F>) {
            // Unlike in add, a missing tag is no failure here: nothing is removed and the result
            // is that of the save.
            if (file.hasMP4Tag())
                file.tag()->removeItem("covr");
        } else if constexpr (is<TagLib::RIFF::WAV::File, F>) {
            if (file.hasID3v2Tag())
                file.ID3v2Tag()->removeFrames("APIC");
        } else if constexpr (is<TagLib::RIFF::AIFF::File, F>) {
            if (file.hasID3v2Tag())
                file.tag()->removeFrames("APIC");
        } else if constexpr (is<TagLib::FLAC::File, F>) {
            file.removePictures();
        } else {
            static_assert(isXiph<F>);
            if (file.tag())
                file.tag()->removeAllPictures();
        }
        return Id3v2Genre::save(&file);
    });
}

} // namespace Tolva::EmbeddedPicture
