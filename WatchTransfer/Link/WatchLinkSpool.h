#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <deque>
#include <optional>

namespace Tolva {

// What one end of the watch link has yet to send, kept on disk in sending order so that it survives a
// lost connection and a restart: data payloads and file transfers (the file's path and its metadata).
// An entry goes only once the other end has said it kept it. Owned by the link's thread.
class WatchLinkSpool {
public:
    struct Entry {
        quint64 sequence = 0;
        bool isFile = false;
        QByteArray data;   // a payload
        QString path;      // a file transfer's file
        QVariantMap metadata;
    };

    explicit WatchLinkSpool(QString directory);

    // Reads the folder back; entries that cannot be read are removed. False when the folder cannot be made.
    bool load();
    // False when the entry could not be written: it is then not queued.
    bool appendData(const QByteArray& data);
    bool appendFile(const QString& path, const QVariantMap& metadata);
    const std::deque<Entry>& entries() const { return entries_; }
    void remove(quint64 sequence);
    // The envelope filenames of the file transfers, in order.
    QStringList transferFilenames() const;

private:
    QString entryPath(quint64 sequence, bool isFile) const;
    bool write(Entry entry, const QByteArray& bytes);

    QString directory_;
    std::deque<Entry> entries_;
    quint64 nextSequence_ = 1;
};

} // namespace Tolva
