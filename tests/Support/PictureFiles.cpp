// Tiny audio files made in memory, each carrying one picture, for the artwork readers.
#include "Support/PictureFiles.h"

#include <QBuffer>

namespace Tolva::Testing {

void appendBigEndian32(QByteArray& bytes, quint32 value, int bitsPerByte)
{
    // With 7 bits the mask is 0x7F, so 200 becomes 0, 0, 1, 72 (1 * 128 + 72). Bits above the four
    // groups are dropped, which limits a sync-safe size to 28 bits.
    const quint32 mask = (1u << bitsPerByte) - 1;
    for (int i = 3; i >= 0; --i)
        bytes.append(static_cast<char>((value >> (i * bitsPerByte)) & mask));
}

QByteArray mp3WithPicture(const QByteArray& picture, const QByteArray& mimeType, int silentFrames)
{
    constexpr char frontCover = 0x03;
    // Text encoding, null-ended MIME type, picture type, empty null-ended description, then the
    // picture bytes.
    const QByteArray apic = QByteArray(1, '\0') + mimeType + QByteArray(1, '\0') + QByteArray(1, frontCover)
        + QByteArray(1, '\0') + picture;
    QByteArray frame("APIC");
    appendBigEndian32(frame, static_cast<quint32>(apic.size()));
    // The length is given because the two flag bytes are nulls, which would end a plain C string
    // at once.
    frame.append("\0\0", 2).append(apic);
    QByteArray file("ID3\x03\0\0", 6);
    // The tag size leaves out the tag's own ten-byte header.
    appendBigEndian32(file, static_cast<quint32>(frame.size()), 7);
    file.append(frame);
    for (int i = 0; i < silentFrames; ++i)
        file.append(QByteArray("\xff\xfb\x90\x64", 4)).append(QByteArray(413, '\0'));
    return file;
}

QByteArray flacWithPicture(const QByteArray& picture, const QByteArray& mimeType)
{
    QByteArray body;
    appendBigEndian32(body, 3);
    appendBigEndian32(body, static_cast<quint32>(mimeType.size()));
    body.append(mimeType);
    appendBigEndian32(body, 0);
    // Width, height, depth and colour count are all written as 1, whatever the picture really
    // measures.
    for (int i = 0; i < 4; ++i)
        appendBigEndian32(body, 1);
    appendBigEndian32(body, static_cast<quint32>(picture.size()));
    body.append(picture);
    QByteArray file("fLaC");
    file.append("\x01\0\0\0", 4);
    // Block type 6 (picture) with the top bit marking the last metadata block; its length follows
    // in 24 bits.
    file.append(static_cast<char>(0x86));
    file.append(static_cast<char>((body.size() >> 16) & 0xFF)).append(static_cast<char>((body.size() >> 8) & 0xFF));
    file.append(static_cast<char>(body.size() & 0xFF)).append(body);
    return file;
}

QByteArray encodedPicture(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace Tolva::Testing
