#include "TolvaCore/Nearby/Files/StagingWriter.h"

#include "TolvaCore/Nearby/FileServer/StagedUpload.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

namespace Tolva::Multipeer {

class StagingWriter::File {
public:
    File(QString folder, QString name) : folder_(std::move(folder)), name_(std::move(name)) {}

    // The writer's queue only, from here on.
    void open()
    {
        upload_ = std::make_unique<FileServer::StagedUpload>(folder_);
        if (!upload_->beginFile(name_))
            drop();
    }
    void write(QByteArrayView bytes)
    {
        if (upload_ && !closed_.load(std::memory_order_relaxed) && !upload_->write(bytes))
            drop(); // the partial file goes at once: a full disk gets its room back
    }
    std::optional<QString> close()
    {
        std::optional<QString> path;
        if (upload_ && !closed_.load(std::memory_order_relaxed) && upload_->endFile())
            path = upload_->keep().front().path;
        drop();
        return path;
    }
    void drop()
    {
        closed_.store(true, std::memory_order_relaxed);
        upload_.reset();
    }

    // Any thread: whether more bytes are worth handing over.
    bool isOpen() const noexcept { return !closed_.load(std::memory_order_relaxed); }
    // The handing thread: no more bytes are to be written, even those queued.
    void stop() noexcept { closed_.store(true, std::memory_order_relaxed); }

private:
    const QString folder_;
    const QString name_;
    std::unique_ptr<FileServer::StagedUpload> upload_; // the writer's queue only
    std::atomic<bool> closed_{false};
};

StagingWriter::StagingWriter(qint64 maximumQueued)
    : maximumQueued_(maximumQueued), queue_(QStringLiteral("tolva.nearby.staging"))
{
}

StagingWriter::~StagingWriter() = default; // the queue runs what was handed over, then stops

std::shared_ptr<StagingWriter::File> StagingWriter::begin(const QString& stagingFolder, const QString& name)
{
    auto file = std::make_shared<File>(stagingFolder, name);
    enqueue(0, [file] { file->open(); });
    return file;
}

bool StagingWriter::write(const std::shared_ptr<File>& file, QByteArray holder, QByteArrayView bytes)
{
    TOLVA_ASSERT_NOT_ON(queue_); // its wait for room would wait on itself
    if (!file->isOpen())
        return false;
    const qint64 size = bytes.size();
    enqueue(size, [file, holder = std::move(holder), bytes] { file->write(bytes); });
    return true;
}

void StagingWriter::end(const std::shared_ptr<File>& file, std::function<void(std::optional<QString>)> done)
{
    enqueue(0, [file, done = std::move(done)] {
        const std::optional<QString> path = file->close();
        if (done)
            done(path);
    });
}

void StagingWriter::abandon(const std::shared_ptr<File>& file, std::function<void()> done)
{
    file->stop();
    enqueue(0, [file, done = std::move(done)] {
        file->drop();
        if (done)
            done();
    });
}

void StagingWriter::enqueue(qint64 bytes, std::function<void()> work)
{
    if (bytes > 0) {
        std::unique_lock lock(mutex_);
        // One block always fits, however large, so a writer never waits on itself.
        room_.wait(lock, [&] { return queued_ == 0 || queued_ + bytes <= maximumQueued_; });
        queued_ += bytes;
    }
    queue_.async([this, bytes, work = std::move(work)] {
        work();
        if (bytes > 0)
            release(bytes);
    });
}

void StagingWriter::release(qint64 bytes)
{
    {
        std::lock_guard lock(mutex_);
        queued_ -= bytes;
    }
    room_.notify_all();
}

} // namespace Tolva::Multipeer
