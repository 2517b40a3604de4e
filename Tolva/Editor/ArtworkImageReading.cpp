/*
 * Takes a picture from a clipboard, drop or file and yields either an image or the reason there is
 * none. offeredImage() only picks the source, and readOffered() does the reading, so the costly
 * part can run later and elsewhere. Files pass through fileBytes() into the same path as encoded
 * bytes, so both meet the same byte and pixel bounds. A picture that arrives already decoded meets
 * the pixel bound alone.
 */
#include "Tolva/Editor/ArtworkImageReading.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QUrl>

namespace Tolva::ArtworkImageReading {

namespace {

// Decoding at four bytes a pixel; the reader refuses anything beyond.
constexpr int allocationLimitMegabytes = static_cast<int>(maximumPixels * 4 / (1024 * 1024)) + 1;

ArtworkImageResult readFrom(QIODevice& device)
{
    QImageReader reader(&device);
    // The limit comes to 191 megabytes: 50,000,000 pixels of four bytes are about 190.7, which is
    // cut to 190 and raised by one, so a picture right at the pixel bound still fits.
    reader.setAllocationLimit(allocationLimitMegabytes);
    if (!reader.canRead())
        return ArtworkImageError::noImage;
    const QSize size = reader.size();
    // The size is asked for before decoding, but a format may not announce it, hence isValid()
    // here and the second check on the decoded image. Widening to qint64 first keeps the product
    // from overflowing an int.
    if (size.isValid() && qint64(size.width()) * size.height() > maximumPixels)
        return ArtworkImageError::tooLarge;
    QImage image = reader.read();
    if (image.isNull())
        return reader.error() == QImageReader::InvalidDataError || reader.error() == QImageReader::UnsupportedFormatError
            ? ArtworkImageResult(ArtworkImageError::unreadable)
            : ArtworkImageResult(ArtworkImageError::tooLarge);
    if (qint64(image.width()) * image.height() > maximumPixels)
        return ArtworkImageError::tooLarge;
    return image;
}

} // namespace

ArtworkImageResult readImageBytes(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return ArtworkImageError::noImage;
    if (bytes.size() > maximumEncodedBytes)
        return ArtworkImageError::tooLarge;
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return ArtworkImageError::unreadable;
    return readFrom(buffer);
}

std::variant<QByteArray, ArtworkImageError> fileBytes(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return ArtworkImageError::noImage;
    if (info.size() > maximumEncodedBytes)
        return ArtworkImageError::tooLarge;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ArtworkImageError::unreadable;
    // Read no further than the bound, in case the file grew since it was looked at.
    QByteArray bytes = file.read(maximumEncodedBytes + 1);
    // One byte past the bound was asked for, so a file of exactly the maximum passes and a longer
    // one shows itself without being read whole.
    if (bytes.size() > maximumEncodedBytes)
        return ArtworkImageError::tooLarge;
    return bytes;
}

// The first source that fits wins, and a later one is not tried if it turns out unreadable. Among
// several files only the first local one is taken, whether or not it is a picture.
std::optional<OfferedImage> offeredImage(const QMimeData& data)
{
    // The encoded bytes first: they are bounded before any decoding, unlike the platform's own image.
    for (const QString& format : data.formats())
        if (format.startsWith(QLatin1String("image/")))
            return OfferedImage{data.data(format), std::nullopt, std::nullopt};
    if (data.hasUrls())
        for (const QUrl& url : data.urls())
            if (url.isLocalFile())
                return OfferedImage{std::nullopt, url.toLocalFile(), std::nullopt};
    if (data.hasImage())
        return OfferedImage{std::nullopt, std::nullopt, qvariant_cast<QImage>(data.imageData())};
    return std::nullopt;
}

ArtworkImageResult readOffered(const OfferedImage& offer)
{
    if (offer.bytes)
        return readImageBytes(*offer.bytes);
    if (offer.localFile) {
        const auto bytes = fileBytes(*offer.localFile);
        if (const auto* error = std::get_if<ArtworkImageError>(&bytes))
            return *error;
        return readImageBytes(std::get<QByteArray>(bytes));
    }
    // An offer with nothing in it, or with a null image from the platform, counts as no picture
    // rather than an unreadable one.
    if (!offer.decoded || offer.decoded->isNull())
        return ArtworkImageError::noImage;
    if (qint64(offer.decoded->width()) * offer.decoded->height() > maximumPixels)
        return ArtworkImageError::tooLarge;
    return *offer.decoded;
}

QByteArray pixelDigest(const QImage& image)
{
    if (image.isNull())
        return {};
    // One common format makes the same pixels hash alike whether they came as, say, RGB32 or
    // ARGB32.
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const int size[2] = {pixels.width(), pixels.height()};
    // The size goes in first because the pixel bytes alone carry no shape: a 2 by 3 and a 3 by 2
    // picture of one colour would otherwise be equal.
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(size), sizeof size));
    const qsizetype rowBytes = qsizetype(pixels.width()) * 4;
    for (int y = 0; y < pixels.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(pixels.constScanLine(y)), rowBytes));
    return hash.result();
}

// PNG is lossless, so encoding adds no artefacts to the picture.
QByteArray encodedForWriting(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace Tolva::ArtworkImageReading
