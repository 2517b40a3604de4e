#include "TolvaCore/Nearby/Transport/FileStream.h"

#include "TolvaCore/Nearby/Messages/ResourceFrames.h"

#include <QFileInfo>

namespace Tolva::Multipeer {

std::shared_ptr<FileStream> FileStream::open(const QString& path, const QString& name, quint64 id,
                                             std::function<void(bool)> done)
{
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return nullptr;
    return std::shared_ptr<FileStream>(new FileStream(path, static_cast<quint64>(info.size()), name, id, std::move(done)));
}

FileStream::FileStream(QString path, quint64 size, QString name, quint64 id, std::function<void(bool)> done)
    : file_(path), name_(std::move(name)), id_(id), done_(std::move(done)), size_(size)
{
}

std::optional<QByteArray> FileStream::next()
{
    if (!begun_) {
        begun_ = true;
        // Opened now that its turn has come; one that cannot be is ended as not read whole.
        opened_ = file_.open(QIODevice::ReadOnly);
        return encodeResourceFrame(ResourceStart{id_, size_, name_});
    }
    if (ended_)
        return std::nullopt;
    if (opened_ && sent_ < size_) {
        // Read straight into the frame: a chunk is copied from the file once.
        const qint64 wanted = std::min<qint64>(resourceChunkSize, static_cast<qint64>(size_ - sent_));
        QByteArray frame = makeChunkFrame(id_, wanted);
        const qint64 read = file_.read(chunkBytes(frame), wanted);
        if (read > 0) {
            frame.truncate(frame.size() - (wanted - read));
            sent_ += static_cast<quint64>(read);
            return frame;
        }
    }
    // Read whole, or the file shrank or failed under us: the receiver learns which.
    ended_ = true;
    whole_ = opened_ && sent_ == size_;
    file_.close();
    return encodeResourceFrame(ResourceEnd{id_, whole_});
}

void FileStream::finished(bool handedOver)
{
    file_.close();
    if (const std::function<void(bool)> done = std::exchange(done_, {}))
        done(handedOver && whole_);
}

} // namespace Tolva::Multipeer
