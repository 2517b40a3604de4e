/*
 * Keeps a queue of unsent entries both in memory and as one file per entry in a folder. An append
 * writes the file first and queues the entry only when that worked; remove() takes away both.
 * load() rebuilds the queue from the folder, with the sequence number and the kind of entry read
 * from the file's name. It has to run before the first append, or new entries would be numbered
 * from 1 over those already on disk.
 */
#include "WatchTransfer/Link/WatchLinkSpool.h"

#include "TolvaKernel/Watch/WatchSyncMessages.h"
#include "WatchTransfer/WatchLog.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

namespace Tolva {

namespace {

const QString dataSuffix = QStringLiteral(".data");
const QString fileSuffix = QStringLiteral(".file");

} // namespace

WatchLinkSpool::WatchLinkSpool(QString directory) : directory_(std::move(directory)) {}

QString WatchLinkSpool::entryPath(quint64 sequence, bool isFile) const
{
    // Leading zeros make the order of names the order of sending: 9 becomes 0000000000000009.data
    // and sorts before 0000000000000010.data.
    return QDir(directory_).filePath(QStringLiteral("%1").arg(sequence, 16, 10, QLatin1Char('0')) +
                                     (isFile ? fileSuffix : dataSuffix));
}

bool WatchLinkSpool::load()
{
    entries_.clear();
    if (!QDir().mkpath(directory_))
        return false;
    const QStringList names = QDir(directory_).entryList(QDir::Files, QDir::Name);
    for (const QString& name : names) {
        const bool isFile = name.endsWith(fileSuffix);
        bool numeric = false;
        const quint64 sequence = name.left(16).toULongLong(&numeric);
        QFile file(QDir(directory_).filePath(name));
        // A name must be exactly 16 characters that parse as a number plus one of the two
        // suffixes, 21 characters in all. Other files in the folder are deleted below, so nothing
        // else may be stored there.
        const bool known = name.size() == 16 + (isFile ? fileSuffix : dataSuffix).size() &&
                           (isFile || name.endsWith(dataSuffix)) && numeric;
        if (!known || !file.open(QIODevice::ReadOnly)) {
            qCInfo(watchLog) << "spool entry dropped:" << name;
            file.remove();
            continue;
        }
        Entry entry{sequence, isFile, {}, {}, {}};
        if (isFile) {
            // Contents that are not a JSON object give an empty path; the entry is still queued,
            // and opening its file fails when its turn comes.
            const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
            entry.path = object.value(QStringLiteral("path")).toString();
            entry.metadata = object.value(QStringLiteral("metadata")).toObject().toVariantMap();
        } else {
            entry.data = file.readAll();
        }
        entries_.push_back(std::move(entry));
        // Numbering goes on after the highest entry found, so a new entry cannot overwrite a
        // waiting one.
        nextSequence_ = std::max(nextSequence_, sequence + 1);
    }
    return true;
}

bool WatchLinkSpool::write(Entry entry, const QByteArray& bytes)
{
    // QSaveFile puts the bytes under the final name only at commit(), so an interrupted write
    // leaves no half entry under a name load() accepts.
    QSaveFile file(entryPath(entry.sequence, entry.isFile));
    if (!QDir().mkpath(directory_) || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
        !file.commit()) {
        qCWarning(watchLog) << "spool entry not written:" << file.errorString();
        return false;
    }
    // The number is used up only once the entry is on disk; after a failed write the next append
    // takes it again.
    ++nextSequence_;
    entries_.push_back(std::move(entry));
    return true;
}

bool WatchLinkSpool::appendData(const QByteArray& data)
{
    return write({nextSequence_, false, data, {}, {}}, data);
}

bool WatchLinkSpool::appendFile(const QString& path, const QVariantMap& metadata)
{
    const QJsonObject object{{QStringLiteral("path"), path},
                             {QStringLiteral("metadata"), QJsonObject::fromVariantMap(metadata)}};
    return write({nextSequence_, true, {}, path, metadata}, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void WatchLinkSpool::remove(quint64 sequence)
{
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const Entry& entry) { return entry.sequence == sequence; });
    if (found == entries_.end())
        return;
    if (!QFile::remove(entryPath(sequence, found->isFile)))
        qCWarning(watchLog) << "spool entry not removed:" << sequence;
    // The entry leaves the queue even when its file could not be deleted; a later load() would
    // then read it back. References to the entry are dead from here on.
    entries_.erase(found);
}

QStringList WatchLinkSpool::transferFilenames() const
{
    QStringList names;
    for (const Entry& entry : entries_) {
        if (!entry.isFile)
            continue;
        if (const auto envelope = WatchFileEnvelope::fromMetadata(entry.metadata))
            names.append(envelope->filename);
    }
    return names;
}

} // namespace Tolva
