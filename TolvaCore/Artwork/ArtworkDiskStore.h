#pragma once

#include <QByteArray>
#include <QString>

#include <mutex>
#include <optional>

namespace Tolva {

// The encoded images of the artwork cache on disk, one file per key (its name a hash of the key, so
// no key can name a path), written atomically. Bounded by age and by a total size: past the cap the
// oldest files go first. The folder may be deleted while the program runs: writes make it again and
// a missing file is a miss. Any thread except the GUI thread (it touches the disk); the mutex guards
// only the size accounting.
class ArtworkDiskStore {
public:
    static constexpr qint64 defaultSizeCap = 512LL * 1024 * 1024;
    static constexpr qint64 maxAgeSeconds = 3650LL * 24 * 3600;

    explicit ArtworkDiskStore(QString folder, qint64 sizeCap = defaultSizeCap);

    const QString& folder() const { return folder_; }
    std::optional<QByteArray> data(const QString& key) const;
    // False when the file could not be written (the image simply stays out of the disk cache).
    bool store(const QString& key, const QByteArray& bytes);
    void remove(const QString& key);
    void clear();
    // Deletes expired files and, past the cap, the oldest until the store holds at most 90 % of it.
    void trim();
    qint64 totalBytes() const;

private:
    QString pathFor(const QString& key) const;

    const QString folder_;
    const qint64 sizeCap_;
    mutable std::mutex mutex_;
    qint64 totalBytes_ = -1; // unknown until the first trim counts the folder
};

} // namespace Tolva
