/*
 * Finds the cover picture embedded in a FLAC file and returns its encoded bytes, not a decoded
 * image. The path overload opens the file and hands it to the device overload, which walks the
 * metadata blocks in order and gives each picture block to parsePicture(). A usable front cover
 * ends the walk at once; other suitable pictures are collected, and artworkPriority() decides
 * among them at the end. The device must stand at the start of the stream, where the "fLaC" marker
 * is expected.
 */
#include "TolvaCore/Artwork/FlacPictureReader.h"

#include "TolvaCore/Artwork/ArtworkImageDecoding.h"

#include "VeskKitCore/Logging/Logging.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QFile>
#include <QStringDecoder>

#include <vector>

namespace Tolva::FlacPictureReader {

namespace {

using VeskKitCore::LogType;

constexpr int pictureBlockType = 6;
// Lengths above these two limits make parsePicture() stop and treat the block as malformed.
constexpr quint32 maxMimeLength = 255;
constexpr quint32 maxDescriptionLength = 10239;

const VeskKitCore::Logging& flacPictureLog()
{
    static const VeskKitCore::Logging logging(QStringLiteral("FLACArtworkExtractor"), Log::artwork());
    return logging;
}

bool defaultCheck(const QByteArray& bytes)
{
    return ArtworkImageDecoding::isDecodable(bytes);
}

quint32 bigEndian32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    // Read as unsigned bytes, since a negative char would spread its sign over the higher bits.
    // The bytes 00 00 01 2C give 300.
    return (quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | quint32(u[3]);
}

// UTF-8, else ASCII, else empty.
QString decodeText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) > 0x7F)
            return {};
    }
    return QString::fromLatin1(bytes);
}

// Reads exactly `length` bytes, refusing before allocating when a seekable device holds fewer.
std::optional<QByteArray> readExactly(QIODevice& device, qint64 length)
{
    if (!device.isSequential() && device.size() - device.pos() < length)
        return std::nullopt;
    QByteArray bytes = device.read(length);
    // Catches a short read on sequential devices, whose remaining size cannot be asked beforehand.
    if (bytes.size() != length)
        return std::nullopt;
    return bytes;
}

} // namespace

// Decides which types may serve as artwork at all; the others are dropped even if they are the
// only picture.
bool isArtworkCandidate(PictureType type)
{
    switch (type) {
    case PictureType::frontCover:
    case PictureType::other:
    case PictureType::media:
    case PictureType::backCover:
    case PictureType::leafletPage:
    case PictureType::illustration:
    case PictureType::leadArtist:
    case PictureType::artist:
    case PictureType::band:
    case PictureType::composer:
        return true;
    default:
        return false;
    }
}

// Lower wins. A composer picture passes isArtworkCandidate() but has no rank of its own here, so
// at 100 it is used only when no other candidate exists.
int artworkPriority(PictureType type)
{
    switch (type) {
    case PictureType::frontCover: return 0;
    case PictureType::other: return 1;
    case PictureType::media: return 2;
    case PictureType::backCover: return 3;
    case PictureType::leafletPage: return 4;
    case PictureType::illustration: return 5;
    case PictureType::leadArtist:
    case PictureType::artist:
    case PictureType::band: return 6;
    default: return 100;
    }
}

QString name(PictureType type)
{
    // Indexed by the type number, so the order must follow the numbers 0 to 20.
    static const char* const names[] = {"other", "fileIcon", "otherFileIcon", "frontCover", "backCover", "leafletPage",
                                        "media", "leadArtist", "artist", "conductor", "band", "composer", "lyricist",
                                        "recordingLocation", "duringRecording", "duringPerformance", "movieCapture",
                                        "brightColouredFish", "illustration", "bandLogotype", "publisherLogotype"};
    const int raw = static_cast<int>(type);
    return raw < 0 ? QStringLiteral("unknown") : QString::fromLatin1(names[raw]);
}

// Walks the block's fields with a running offset and returns early at the first length that does
// not fit, leaving the fields read so far filled in. With the 10-byte type "image/jpeg" and an
// empty description, the offset goes 4, 8, 18, 22, 42, and the image data starts at byte 42.
Picture parsePicture(const QByteArray& body, bool (*checkDecodes)(const QByteArray&))
{
    Picture picture;
    const qint64 n = body.size();
    // The eight 32-bit fields take 32 bytes even when both texts and the image are empty.
    if (n < 32)
        return picture;
    const char* data = body.constData();
    const quint32 rawType = bigEndian32(data);
    picture.pictureType = rawType <= 20 ? static_cast<PictureType>(rawType) : PictureType::unknown;

    qint64 offset = 4;
    const quint32 mimeLength = bigEndian32(data + offset);
    offset += 4;
    // The offset is 64 bits wide, so adding a length near the 32-bit maximum cannot wrap around
    // and pass the check.
    if (mimeLength > maxMimeLength || offset + mimeLength > n)
        return picture;
    picture.mimeType = decodeText(body.mid(offset, mimeLength));
    offset += mimeLength;

    if (offset + 4 > n)
        return picture;
    const quint32 descriptionLength = bigEndian32(data + offset);
    offset += 4;
    if (descriptionLength > maxDescriptionLength || offset + descriptionLength > n)
        return picture;
    picture.description = decodeText(body.mid(offset, descriptionLength));
    offset += descriptionLength;

    if (offset + 20 > n)
        return picture;
    picture.width = bigEndian32(data + offset);
    picture.height = bigEndian32(data + offset + 4);
    picture.colorDepth = bigEndian32(data + offset + 8);
    picture.colorCount = bigEndian32(data + offset + 12);
    const quint32 dataLength = bigEndian32(data + offset + 16);
    offset += 20;
    // An empty image counts as malformed, while bytes left over after the image are ignored.
    if (dataLength < 1 || offset + dataLength > n)
        return picture;
    picture.imageData = body.mid(offset, dataLength);
    picture.isWellFormed = true;
    // A null checker selects defaultCheck(). When the check fails, isWellFormed stays true and the
    // data is dropped, which keeps a sound block with an undecodable image apart from a broken
    // one.
    picture.isValid = (checkDecodes ? checkDecodes : defaultCheck)(*picture.imageData);
    if (!picture.isValid)
        picture.imageData.reset();
    return picture;
}

std::optional<QByteArray> extractArtwork(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        flacPictureLog().log(QStringLiteral("Failed to open file for reading"));
        return std::nullopt;
    }
    return extractArtwork(file);
}

std::optional<QByteArray> extractArtwork(QIODevice& device, bool (*checkDecodes)(const QByteArray&))
{
    // A stream shorter than four bytes fails this comparison as well.
    if (device.read(4) != QByteArrayLiteral("fLaC"))
        return std::nullopt;

    std::vector<Picture> candidates;
    for (;;) {
        const QByteArray header = device.read(4);
        if (header.size() < 4) {
            flacPictureLog().log(QStringLiteral("Failed to read metadata block header"));
            break;
        }
        const auto* h = reinterpret_cast<const unsigned char*>(header.constData());
        // The top bit of the first byte marks the last block and the other seven hold the type:
        // 0x86 is a last block of type 6. The length is the next three bytes, so a block has at
        // most 16,777,215.
        const bool isLast = (h[0] & 0x80) != 0;
        const int type = h[0] & 0x7F;
        const qint64 length = (qint64(h[1]) << 16) | (qint64(h[2]) << 8) | qint64(h[3]);

        // An empty block (an empty PADDING block, say) is valid FLAC: skip it, later pictures count.
        if (length > 0 && type == pictureBlockType) {
            const auto body = readExactly(device, length);
            if (!body) {
                flacPictureLog().log(QStringLiteral("Failed to read picture block data"));
                if (device.atEnd())
                    break; // nothing follows a short read
            } else {
                Picture picture = parsePicture(*body, checkDecodes);
                if (!picture.isValid) {
                    flacPictureLog().log(QStringLiteral("Picture block parsing failed (invalid data)"), LogType::warning);
                } else if (isArtworkCandidate(picture.pictureType)) {
                    flacPictureLog().log(QStringLiteral("Found %1 picture in FLAC file (%2x%3)")
                                     .arg(name(picture.pictureType))
                                     .arg(picture.width)
                                     .arg(picture.height));
                    // No type ranks above a front cover, so the first usable one is returned
                    // without reading the rest.
                    if (picture.pictureType == PictureType::frontCover) {
                        flacPictureLog().log(QStringLiteral("Found front cover, using it"));
                        return picture.imageData;
                    }
                    candidates.push_back(std::move(picture));
                }
            }
        } else if (length > 0) {
            // A sequential device cannot seek, so the bytes are read and discarded; a short skip
            // means the stream has ended. The candidates found until then are still considered.
            if (device.isSequential()) {
                if (device.skip(length) != length)
                    break;
            } else if (!device.seek(device.pos() + length)) {
                break;
            }
        }
        if (isLast)
            break;
    }

    if (candidates.empty()) {
        flacPictureLog().log(QStringLiteral("No suitable artwork found in FLAC file"));
        return std::nullopt;
    }
    // The pointer stays valid because the vector no longer grows.
    const Picture* chosen = &candidates.front();
    for (const Picture& candidate : candidates) {
        // The strict comparison keeps the earlier picture on a tie, such as a lead artist before a
        // band, both at 6.
        if (artworkPriority(candidate.pictureType) < artworkPriority(chosen->pictureType))
            chosen = &candidate;
    }
    flacPictureLog().log(QStringLiteral("Using %1 as artwork (priority %2)")
                     .arg(name(chosen->pictureType))
                     .arg(artworkPriority(chosen->pictureType)));
    return chosen->imageData;
}

} // namespace Tolva::FlacPictureReader
