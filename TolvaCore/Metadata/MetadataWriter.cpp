/*
 * Rewrites the tags and picture of an audio file by editing a temporary copy and renaming it over
 * the original. writeTags and write both end in writeEdit, which resolves the path, makes a
 * StagedCopy, lets TagLib change that copy and then calls replaceOriginal. An exception before the
 * rename unwinds through StagedCopy's destructor, which deletes the copy and leaves the original
 * as it was. The cache refresher runs last, once the new file is in place, and is the only state
 * the mutex guards.
 */
#include "TolvaCore/Metadata/MetadataWriter.h"

#include "TolvaCore/Metadata/MetadataEdit.h"
#include "TolvaCore/Metadata/StagedCopyName.h"

#include "TolvaCore/Foundation/CoreLabels.h"

#include "TagBridge/TagLibWrapper.h"

#include "VeskKitCore/Logging/Logging.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tolva {

namespace {

// Owns the staged copy until it has taken the file's place.
class StagedCopy {
public:
    explicit StagedCopy(const QString& original) : original_(original)
    {
        const QFileInfo info(original);
        const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
        // The copy keeps the extension, since TagLib chooses the format by it, and lies in the song's own
        // folder, so that the rename stays on one file system. Its name is short whatever the song's: a
        // song's name may already be as long as a name can be.
        QByteArray pattern = QFile::encodeName(info.absolutePath() + QLatin1Char('/')) + StagedCopyName::prefix.data()
                             + StagedCopyName::uniquePart.data() + QFile::encodeName(suffix);
        // mkstemps fills in the unique part inside `pattern` itself, so the buffer holds the real
        // name afterwards. The suffix length is counted in encoded bytes, dot included: 5 for
        // ".flac".
        const int fd = ::mkstemps(pattern.data(), static_cast<int>(QFile::encodeName(suffix).size()));
        if (fd < 0)
            throw MetadataWriteError(MetadataWriteErrorCode::stagingFailed, QStringLiteral("Cannot stage a copy of ") + original);
        path_ = QFile::decodeName(pattern);
        const bool copied = copyInto(fd);
        ::close(fd);
        if (!copied) {
            // A constructor that throws gets no destructor call, so the half-made copy has to be
            // deleted by hand here.
            discard();
            throw MetadataWriteError(MetadataWriteErrorCode::stagingFailed, QStringLiteral("Cannot copy ") + original);
        }
    }
    ~StagedCopy() { discard(); }
    StagedCopy(const StagedCopy&) = delete;
    StagedCopy& operator=(const StagedCopy&) = delete;

    const QString& path() const { return path_; }

    // The data is flushed before the rename; otherwise a crash could leave the song's name on a
    // file whose contents never reached the disk. fsync works on the file, not the descriptor, so
    // a fresh read-only one also covers what TagLib wrote.
    void replaceOriginal()
    {
        const QByteArray staged = QFile::encodeName(path_);
        const int fd = ::open(staged.constData(), O_RDONLY | O_CLOEXEC);
        const bool synced = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0)
            ::close(fd);
        if (!synced || ::rename(staged.constData(), QFile::encodeName(original_).constData()) != 0)
            throw MetadataWriteError(MetadataWriteErrorCode::replaceFailed, QStringLiteral("Cannot replace ") + original_);
        // The staged name is gone after the rename. Clearing it keeps the destructor from
        // unlinking a name that is no longer ours.
        path_.clear();
        const int folder = ::open(QFile::encodeName(QFileInfo(original_).absolutePath()).constData(),
                                  O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Flushing the folder makes the rename itself durable. Failure is not reported, because
        // the new file has already taken the original's place.
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
    }

private:
    bool copyInto(int target) const
    {
        const int source = ::open(QFile::encodeName(original_).constData(), O_RDONLY | O_CLOEXEC);
        if (source < 0)
            return false;
        struct stat status {};
        // mkstemps creates the copy for its owner alone, so without fchmod a song with mode 0644
        // would come back as 0600. The mask drops the file type bits: 0100644 becomes 0644.
        bool ok = ::fstat(source, &status) == 0 && ::fchmod(target, status.st_mode & 07777) == 0;
        char buffer[1 << 16];
        while (ok) {
            const ssize_t count = ::read(source, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR)
                continue;
            // Zero is the end of the file and means success, also for an empty original; a
            // negative count is a read error.
            if (count <= 0) {
                ok = count == 0;
                break;
            }
            // write may take less than it was given: if 40000 of 65536 bytes go through, the next
            // round sends the remaining 25536 from offset 40000. A step of zero counts as failure,
            // so the loop cannot spin.
            for (ssize_t written = 0; ok && written < count;) {
                const ssize_t step = ::write(target, buffer + written, static_cast<size_t>(count - written));
                if (step < 0 && errno == EINTR)
                    continue;
                ok = step > 0;
                written += step > 0 ? step : 0;
            }
        }
        ::close(source);
        return ok;
    }

    // An empty path_ means there is nothing to delete, which makes repeated calls harmless.
    void discard()
    {
        if (!path_.isEmpty())
            ::unlink(QFile::encodeName(path_).constData());
        path_.clear();
    }

    QString original_;
    QString path_;
};

const VeskKitCore::Logging& writerLog()
{
    static const VeskKitCore::Logging logging(QStringLiteral("MetadataWriter"), Log::metadata());
    return logging;
}

} // namespace

// One queue serves every writer in the process, created on first use.
VeskKitCore::SerialQueue& MetadataWriter::fileRewriteQueue()
{
    static VeskKitCore::SerialQueue queue(CoreLabels::queueLabel(QStringLiteral(".metadata.fileRewrite")));
    return queue;
}

void MetadataWriter::setCacheRefresher(CacheRefresher refresher)
{
    std::lock_guard lock(mutex_);
    refresher_ = std::move(refresher);
}

void MetadataWriter::writeTags(const QVariantMap& tags, const QString& path, const QStringList& removals)
{
    MetadataEdit edit;
    edit.tags = tags;
    edit.removals = removals;
    writeEdit(edit, path);
}

void MetadataWriter::writeEdit(const MetadataEdit& edit, const QString& path)
{
    // This comes before the path is looked at, so an empty edit does not throw even for a missing
    // file.
    if (edit.writesNothing())
        return;
    // Resolving links first makes the rename replace the real file rather than the link to it. The
    // result is empty when nothing exists there.
    const QString original = QFileInfo(path).canonicalFilePath();
    if (original.isEmpty() || !QFileInfo(original).isFile())
        throw MetadataWriteError(MetadataWriteErrorCode::notFound, QStringLiteral("No file at ") + path);
    StagedCopy copy(original);
    const bool writesTags = !edit.tags.isEmpty() || !edit.removals.isEmpty();
    if (writesTags && !TagLibWrapper::setAndRemove(copy.path(), edit.tags, edit.removals)) {
        writerLog().log(QStringLiteral("Couldn't write metadata on ") + QFileInfo(original).fileName(),
                     VeskKitCore::LogType::warning);
        throw MetadataWriteError(MetadataWriteErrorCode::tagWriteFailed, QStringLiteral("Cannot write the tags of ") + path);
    }
    // The outer optional says whether the picture changes at all, the inner one what it becomes:
    // an empty inner value only clears, a filled one clears and then adds.
    if (edit.artwork) {
        // The bridge adds a picture after those the file holds, so a new one replaces them only after a clear.
        const bool pictured = TagLibWrapper::clearArtwork(copy.path())
            && (!*edit.artwork || TagLibWrapper::setArtwork(**edit.artwork, copy.path()));
        if (!pictured) {
            writerLog().log(QStringLiteral("Couldn't write the artwork of ") + QFileInfo(original).fileName(),
                         VeskKitCore::LogType::warning);
            throw MetadataWriteError(MetadataWriteErrorCode::artworkWriteFailed,
                                     QStringLiteral("Cannot write the artwork of ") + path);
        }
    }
    copy.replaceOriginal();
    // The refresher is copied under the lock and called outside it, so a slow one blocks nobody
    // and one that calls setCacheRefresher does not deadlock.
    CacheRefresher refresher;
    {
        std::lock_guard lock(mutex_);
        refresher = refresher_;
    }
    if (refresher)
        refresher(original);
}

void MetadataWriter::write(const std::vector<Metadata::Item>& items, const QString& path)
{
    writeTags(tagDictionary(items), path);
}

} // namespace Tolva
