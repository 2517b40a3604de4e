/*
 * Finds a picture file to show for a song. The picture embedded in the audio file comes first:
 * libavformat extracts it, its leading bytes decide the extension, and it is stored in the cache
 * folder. If there is none, its format is not recognised or storing fails, the search goes on to
 * images in the song's own folder.
 */
#include "TolvaCore/Playback/Remote/NowPlayingArtwork.h"

#include "VeskKitCore/Storage/AtomicFile.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace Tolva::NowPlayingArtwork {

namespace {
// 16 MiB, or 16,777,216 bytes; a larger embedded picture is passed over and the next stream is
// tried.
constexpr int maxPictureBytes = 16 * 1024 * 1024;

std::optional<QByteArray> embeddedPicture(const QString& path)
{
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    std::optional<QByteArray> picture;
    if (avformat_find_stream_info(format, nullptr) >= 0)
        for (unsigned i = 0; i < format->nb_streams && !picture; ++i) {
            const AVStream* stream = format->streams[i];
            // The bytes are copied into the QByteArray here because avformat_close_input() below
            // frees the stream that owns them.
            if ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) && stream->attached_pic.size > 0
                && stream->attached_pic.size <= maxPictureBytes)
                picture = QByteArray(reinterpret_cast<const char*>(stream->attached_pic.data), stream->attached_pic.size);
        }
    avformat_close_input(&format);
    return picture;
}

QString extensionFor(const QByteArray& bytes)
{
    // The content decides, not a declared type; an empty answer makes fileFor() skip the embedded
    // picture.
    if (bytes.startsWith("\x89PNG"))
        return QStringLiteral("png");
    if (bytes.startsWith("\xff\xd8"))
        return QStringLiteral("jpg");
    return {};
}
} // namespace

QString cacheFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
        .filePath(QStringLiteral("Tolva/NowPlaying"));
}

std::optional<QUrl> fileFor(const QString& audioPath)
{
    if (audioPath.isEmpty())
        return std::nullopt;
    if (auto picture = embeddedPicture(audioPath)) {
        const QString extension = extensionFor(*picture);
        if (!extension.isEmpty()) {
            // The name comes from the first 1 MiB and the total size, so songs of an album that
            // embed the same cover share one cached file.
            const QString name = QString::fromLatin1(
                QCryptographicHash::hash(picture->left(1 << 20) + QByteArray::number(picture->size()),
                                         QCryptographicHash::Sha1).toHex());
            const QString target = QDir(cacheFolder()).filePath(name + QLatin1Char('.') + extension);
            try {
                if (!QFileInfo::exists(target))
                    VeskKitCore::AtomicFile::write(target, *picture);
                return QUrl::fromLocalFile(target);
            } catch (const VeskKitCore::StorageError&) {
                // Fall back to a picture beside the file.
            }
        }
    }
    const QDir folder = QFileInfo(audioPath).absoluteDir();
    // The name outranks the extension: cover.png is chosen before folder.jpg.
    for (const char* base : {"cover", "folder", "front", "Cover", "Folder", "Front"})
        for (const char* extension : {"jpg", "jpeg", "png"}) {
            const QString candidate = folder.filePath(QStringLiteral("%1.%2").arg(QLatin1String(base), QLatin1String(extension)));
            if (QFileInfo(candidate).isFile())
                return QUrl::fromLocalFile(candidate);
        }
    return std::nullopt;
}

} // namespace Tolva::NowPlayingArtwork
