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
        const QByteArray bytes = file_->read(std::min<qint64>(resourceChunkSize, static_cast<qint64>(size_ - sent_)));
        if (!bytes.isEmpty()) {
            sent_ += static_cast<quint64>(bytes.size());
            return encodeResourceFrame(ResourceChunk{id_, bytes});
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
