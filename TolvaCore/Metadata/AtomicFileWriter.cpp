/*
 * Replaces files by renaming finished temporaries over them, so a reader of one path sees the old
 * content or the new, not a half-written file. Staging writes the bytes and records the write in
 * pending_; commit walks that list in order, copying the old content first where a backup was
 * asked for. When a step of the commit fails, the backups are renamed back and the list is emptied
 * before the error is thrown. The static forms stage and commit one file without a backup.
 */
#include "TolvaCore/Metadata/AtomicFileWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cstdio>

namespace Tolva {

namespace {

// POSIX rename replaces an existing target in one step, whereas QFile::rename refuses one. It
// works only within one file system, so temporaries and backups sit beside their destination.
bool renameOver(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

AtomicFileWriter::~AtomicFileWriter()
{
    discardPending();
}

void AtomicFileWriter::stage(const QByteArray& data, const QString& destination, bool createBackup)
{
    const QString temp = destination + QStringLiteral(".tmp.") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    QFile file(temp);
    // A short write counts as a failure, and the flush makes errors from QFile's own buffer show
    // here, before the write is recorded.
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && file.write(data) == data.size()
                         && file.flush();
    file.close();
    if (!written) {
        QFile::remove(temp);
        throw AtomicFileWriteError(AtomicFileWriteErrorCode::stagingFailed, QStringLiteral("Cannot stage ") + destination);
    }
    pending_.push_back(PendingWrite{temp, destination,
                                    createBackup ? std::optional<QString>(destination + QStringLiteral(".backup"))
                                                 : std::nullopt});
}

void AtomicFileWriter::stage(const QJsonDocument& json, const QString& destination, bool createBackup)
{
    stage(json.toJson(QJsonDocument::Compact), destination, createBackup);
}

void AtomicFileWriter::commit()
{
    std::vector<PendingWrite> committed;
    for (const PendingWrite& write : pending_) {
        const bool exists = QFileInfo::exists(write.finalPath);
        if (write.backupPath && exists) {
            // QFile::copy does not overwrite, so a backup left from before would make it fail.
            QFile::remove(*write.backupPath);
            if (!QFile::copy(write.finalPath, *write.backupPath)) {
                rollBack(committed);
                discardPending();
                throw AtomicFileWriteError(AtomicFileWriteErrorCode::backupFailed,
                                           QStringLiteral("Cannot back up ") + write.finalPath);
            }
        }
        if (!renameOver(write.tempPath, write.finalPath)) {
            rollBack(committed);
            discardPending();
            throw AtomicFileWriteError(AtomicFileWriteErrorCode::replaceFailed,
                                       QStringLiteral("Cannot replace ") + write.finalPath);
        }
        committed.push_back(write);
    }
    // Backups are dropped only after the last rename, since until then a failure may still need
    // them.
    for (const PendingWrite& write : committed) {
        if (write.backupPath)
            QFile::remove(*write.backupPath);
    }
    pending_.clear();
}

void AtomicFileWriter::rollBack(const std::vector<PendingWrite>& committed)
{
    // Writes staged without a backup are not undone: if A has one, B has none and C fails, A gets
    // its old content back and B keeps the new.
    for (auto write = committed.rbegin(); write != committed.rend(); ++write) {
        if (write->backupPath && QFileInfo::exists(*write->backupPath))
            renameOver(*write->backupPath, write->finalPath);
    }
}

void AtomicFileWriter::discardPending()
{
    // After a failed commit the list still holds writes already renamed; removing their vanished
    // temporaries does nothing.
    for (const PendingWrite& write : pending_) {
        QFile::remove(write.tempPath);
        if (write.backupPath)
            QFile::remove(*write.backupPath);
    }
    pending_.clear();
}

void AtomicFileWriter::write(const QByteArray& data, const QString& destination)
{
    AtomicFileWriter writer;
    writer.stage(data, destination);
    writer.commit();
}

void AtomicFileWriter::write(const QJsonDocument& json, const QString& destination)
{
    AtomicFileWriter writer;
    writer.stage(json, destination);
    writer.commit();
}

} // namespace Tolva
