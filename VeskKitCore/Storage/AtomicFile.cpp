/*
 * Replaces, reads and sets aside whole files, reporting failures as StorageError. load() ties the
 * steps together: read() fetches the bytes, decode judges them, and moveAside() renames a file
 * that was refused or, if the caller chose so, could not be read.
 */
#include "VeskKitCore/Storage/AtomicFile.h"

#include "VeskKitCore/Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace VeskKitCore::AtomicFile {

void write(const QString& path, const QByteArray& bytes)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        throw StorageError(StorageErrorCode::folderUnavailable, QStringLiteral("Cannot create folder %1").arg(info.absolutePath()));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw StorageError(StorageErrorCode::openFailed, QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()));
    // The write only fills Qt's buffer; flush so that a short write (disk full, size limit) is seen
    // here: commit() would otherwise rename a cut file into place.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw StorageError(StorageErrorCode::writeFailed, QStringLiteral("Cannot write %1: %2").arg(path, reason));
    }
    if (!file.commit())
        throw StorageError(StorageErrorCode::commitFailed, QStringLiteral("Cannot replace %1: %2").arg(path, file.errorString()));
}

std::optional<QByteArray> read(const QString& path)
{
    QFile file(path);
    // Tested apart from opening, so that load() can tell a file that is absent from one that fails
    // to open.
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw StorageError(StorageErrorCode::readFailed, QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

QString moveAside(const QString& path)
{
    const QString stamp = Clock::current().now().toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString target = path + QStringLiteral(".unreadable-") + stamp;
    // QFile::rename does not replace an existing file, so a free name is needed: if the stamped
    // name is taken, the suffix -1 is tried, then -2, and so on.
    for (int attempt = 1; QFile::exists(target); ++attempt)
        target = path + QStringLiteral(".unreadable-") + stamp + QLatin1Char('-') + QString::number(attempt);
    if (!QFile::rename(path, target))
        throw StorageError(StorageErrorCode::moveFailed, QStringLiteral("Cannot move %1 aside").arg(path));
    return target;
}

LoadResult load(const QString& path, const std::function<bool(const QByteArray&)>& decode, WhenUnreadable unreadable)
{
    std::optional<QByteArray> bytes;
    try {
        bytes = read(path);
    } catch (const StorageError& failure) {
        if (unreadable == WhenUnreadable::fail)
            throw;
        try {
            return LoadResult{LoadResult::Status::movedAside, moveAside(path), failure};
        } catch (const StorageError& moveFailure) {
            // Carries the code of the failed move, because the file is still at its old path, and
            // joins both messages so the read failure is not lost.
            throw StorageError(moveFailure.code(), failure.message() + QStringLiteral("; ") + moveFailure.message());
        }
    }
    // Answers absent without calling decode. An empty file is not absent: its zero bytes go to
    // decode.
    if (!bytes)
        return {};
    // An exception thrown by decode passes straight to the caller, and the file stays where it is.
    if (decode(*bytes))
        return LoadResult{LoadResult::Status::loaded, {}, std::nullopt};
    return LoadResult{LoadResult::Status::movedAside, moveAside(path), std::nullopt};
}

} // namespace VeskKitCore::AtomicFile
