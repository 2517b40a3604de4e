#pragma once

#include "VeskKitCore/Error.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

#include <optional>
#include <vector>

namespace Tolva {

enum class AtomicFileWriteErrorCode { stagingFailed, backupFailed, replaceFailed };
using AtomicFileWriteError = VeskKitCore::ErrorOf<AtomicFileWriteErrorCode>;

// Replaces several files as a unit: each new content is staged in a temporary file beside its
// destination ("<name>.tmp.<UUID>"), and a commit puts them in place one after the other, putting back
// the backups ("<name>.backup") it was asked to keep if a later replacement fails. One owner, one thread.
class AtomicFileWriter {
public:
    struct PendingWrite {
        QString tempPath;
        QString finalPath;
        std::optional<QString> backupPath;
    };

    AtomicFileWriter() = default;
    // Discards whatever is still staged.
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Throw AtomicFileWriteError; nothing is staged then.
    void stage(const QByteArray& data, const QString& destination, bool createBackup = false);
    void stage(const QJsonDocument& json, const QString& destination, bool createBackup = false);
    // Throws the first error; the writes committed before it get their backups back, and nothing stays staged.
    void commit();
    void discardPending();

    const std::vector<PendingWrite>& pendingWrites() const noexcept { return pending_; }

    static void write(const QByteArray& data, const QString& destination);
    static void write(const QJsonDocument& json, const QString& destination);

private:
    void rollBack(const std::vector<PendingWrite>& committed);

    std::vector<PendingWrite> pending_;
};

} // namespace Tolva
