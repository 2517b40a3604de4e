/*
 * Keeps byte arrays as files in one folder, named by the SHA-256 hex of their keys, and holds the
 * folder near a size cap. store() writes a file and then adjusts a running total; when that total
 * is unknown or over the cap it calls trim(), which lists the folder afresh and sets the total
 * from what it finds. The mutex guards that total, so store() must let go of it before trim()
 * locks it again.
 */
#include "TolvaCore/Artwork/ArtworkDiskStore.h"

#include "TolvaCore/Artwork/ArtworkKeys.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>

#include <algorithm>
#include <vector>

namespace Tolva {

ArtworkDiskStore::ArtworkDiskStore(QString folder, qint64 sizeCap) : folder_(std::move(folder)), sizeCap_(sizeCap) {}

QString ArtworkDiskStore::pathFor(const QString& key) const
{
    return folder_ + QLatin1Char('/') + ArtworkKeys::sha256Hex(key.toUtf8());
}

std::optional<QByteArray> ArtworkDiskStore::data(const QString& key) const
{
    QFile file(pathFor(key));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // An empty file counts as a miss, in step with store(), which refuses empty bytes.
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

bool ArtworkDiskStore::store(const QString& key, const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > sizeCap_)
        return false;
    if (!QDir().mkpath(folder_))
        return false;
    const QString path = pathFor(key);
    // Taken before the rename replaces the file: writing 500 bytes over 300 must add 200 to the
    // total, not 500. A missing file has size 0.
    const qint64 previous = QFileInfo(path).size();
    // Written beside and renamed over: a reader never sees half a file. No fsync: this is a cache, and
    // a file lost in a crash is only loaded again.
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush())
        return false;
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return false;
    // The temporary name is gone once the rename has succeeded. On the failure paths above,
    // auto-removal is still on and deletes the temporary file.
    file.setAutoRemove(false);
    bool overCap = false;
    {
        std::lock_guard lock(mutex_);
        if (totalBytes_ >= 0) {
            totalBytes_ += bytes.size() - previous;
            overCap = totalBytes_ > sizeCap_;
        } else {
            overCap = true; // not counted yet: the trim counts
        }
    }
    if (overCap)
        trim();
    return true;
}

void ArtworkDiskStore::remove(const QString& key)
{
    const QString path = pathFor(key);
    // Read before the file goes, since a deleted file has no size to subtract.
    const qint64 size = QFileInfo(path).size();
    if (QFile::remove(path)) {
        std::lock_guard lock(mutex_);
        if (totalBytes_ >= 0)
            totalBytes_ = std::max<qint64>(0, totalBytes_ - size);
    }
}

void ArtworkDiskStore::clear()
{
    QDir(folder_).removeRecursively();
    std::lock_guard lock(mutex_);
    totalBytes_ = 0;
}

void ArtworkDiskStore::trim()
{
    std::lock_guard lock(mutex_);
    struct Entry {
        QString path;
        qint64 size;
        QDateTime modified;
    };
    std::vector<Entry> entries;
    qint64 total = 0;
    const QDateTime oldest = QDateTime::currentDateTimeUtc().addSecs(-maxAgeSeconds);
    const QFileInfoList files = QDir(folder_).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : files) {
        const QDateTime modified = info.lastModified();
        if (modified < oldest) {
            QFile::remove(info.absoluteFilePath());
            continue;
        }
        entries.push_back({info.absoluteFilePath(), info.size(), modified});
        total += info.size();
    }
    if (total > sizeCap_) {
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.modified < b.modified; });
        // Stopping below the cap leaves room, so the next store does not have to trim again at
        // once. The default cap of 536870912 bytes gives a target of 483183819.
        const qint64 target = sizeCap_ / 10 * 9;
        for (const Entry& entry : entries) {
            if (total <= target)
                break;
            if (QFile::remove(entry.path))
                total -= entry.size;
        }
    }
    totalBytes_ = total;
}

qint64 ArtworkDiskStore::totalBytes() const
{
    std::lock_guard lock(mutex_);
    return totalBytes_;
}

} // namespace Tolva
