#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Tolva {

// What stands in for a security-scoped bookmark here: the folder's absolute path with its device and
// inode, so that a folder replaced by another of the same name is noticed.
struct FolderBookmark {
    QString path;
    quint64 device = 0;
    quint64 inode = 0;

    // None when the folder cannot be examined.
    static std::optional<FolderBookmark> make(const QString& folder);
    static std::optional<FolderBookmark> decode(const QByteArray& data);
    QByteArray encode() const;

    struct Resolution {
        QString path;
        bool stale = false; // the same path now holds another folder: renew the bookmark
    };
    // None when the folder is missing or not a folder (a moved or unmounted folder is reported, never
    // treated as empty).
    std::optional<Resolution> resolve() const;
};

} // namespace Tolva
