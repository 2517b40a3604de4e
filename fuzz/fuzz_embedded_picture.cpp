// Embedded pictures: TagLib's tag readers on any file bytes (the first byte picks the format), then the
// bounded image decoder on the picture, or on the input itself. Nothing crashes, and no decoded image
// exceeds the pixel bound.
#include "fuzz/FuzzCheck.h"

#include "TagBridge/EmbeddedPicture.h"
#include "TolvaCore/Artwork/ArtworkImageDecoding.h"

using namespace Tolva;

namespace {

void checkDecoded(const QByteArray& bytes, int maxSide)
{
    const auto image = ArtworkImageDecoding::decode(bytes, maxSide);
    if (!image)
        return;
    FUZZ_CHECK(static_cast<qint64>(image->width()) * image->height() <= ArtworkImageDecoding::maxPixels);
    if (maxSide > 0)
        FUZZ_CHECK(image->width() <= maxSide && image->height() <= maxSide);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const char* const formats[] = {"mp3", "m4a", "wav", "aiff", "image", "ogg", "opus", "flac"};
    const char* format = formats[data[0] % 8];
    const QByteArray rest = FuzzInput::bytes(data + 1, size - 1);
    if (std::strcmp(format, "image") == 0) {
        checkDecoded(rest, 0);
        checkDecoded(rest, 100);
        return 0;
    }
    if (const auto picture = EmbeddedPicture::readFromBytes(rest, QString::fromLatin1(format)))
        checkDecoded(*picture, 100);
    return 0;
}
