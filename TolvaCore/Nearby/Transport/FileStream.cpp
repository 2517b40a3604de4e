#include "TolvaCore/Nearby/Transport/FileStream.h"

#include "TolvaCore/Nearby/Messages/ResourceFrames.h"

namespace Tolva::Multipeer {

std::shared_ptr<FileStream> FileStream::open(const QString& path, const QString& name, quint64 id,
                                             std::function<void(bool)> done)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return nullptr;
    return std::shared_ptr<FileStream>(new FileStream(std::move(file), name, id, std::move(done)));
}

FileStream::FileStream(std::unique_ptr<QFile> file, QString name, quint64 id, std::function<void(bool)> done)
    : file_(std::move(file)), name_(std::move(name)), id_(id), done_(std::move(done)), size_(static_cast<quint64>(file_->size()))
{
}

std::optional<QByteArray> FileStream::next()
{
    if (!begun_) {
        begun_ = true;
        return encodeResourceFrame(ResourceStart{id_, size_, name_});
    }
    if (ended_)
        return std::nullopt;
    if (sent_ < size_) {
        // Read straight into the frame: a chunk is copied from the file once.
        const qint64 wanted = std::min<qint64>(resourceChunkSize, static_cast<qint64>(size_ - sent_));
        QByteArray frame = makeChunkFrame(id_, wanted);
        const qint64 read = file_->read(chunkBytes(frame), wanted);
        if (read > 0) {
            frame.truncate(frame.size() - (wanted - read));
            sent_ += static_cast<quint64>(read);
            return frame;
        }
    }
    // Read whole, or the file shrank or failed under us: the receiver learns which.
    ended_ = true;
    whole_ = sent_ == size_;
    file_->close();
    return encodeResourceFrame(ResourceEnd{id_, whole_});
}

void FileStream::finished(bool handedOver)
{
    file_->close();
    if (const std::function<void(bool)> done = std::exchange(done_, {}))
        done(handedOver && whole_);
}

} // namespace Tolva::Multipeer
