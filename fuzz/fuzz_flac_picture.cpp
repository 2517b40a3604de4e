// The FLAC picture reader on any bytes: it never crashes, allocates no more than a block can hold,
// and what it answers is a picture that was stored whole in the input.
#include "fuzz/FuzzCheck.h"

#include "TolvaCore/Artwork/FlacPictureReader.h"

#include <QBuffer>

using namespace Tolva;

namespace {

// Cheap stand-in for the image decoder so the walk itself gets the fuzzing time; the real decoder has
// its own target.
bool anyData(const QByteArray& data)
{
    return !data.isEmpty() && (static_cast<unsigned char>(data.front()) & 1) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QByteArray bytes = FuzzInput::bytes(data, size);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const auto picture = FlacPictureReader::extractArtwork(buffer, anyData);
    if (picture) {
        FUZZ_CHECK(!picture->isEmpty());
        FUZZ_CHECK(bytes.contains(*picture));
        FUZZ_CHECK(anyData(*picture));
    }
    // A block body alone, as the parser sees it.
    const FlacPictureReader::Picture parsed = FlacPictureReader::parsePicture(bytes, anyData);
    FUZZ_CHECK(!parsed.isValid || (parsed.imageData && parsed.imageData->size() <= bytes.size() - 32));
    FUZZ_CHECK(parsed.mimeType.size() <= 255);
    return 0;
}
