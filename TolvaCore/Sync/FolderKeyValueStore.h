#pragma once

#include "VeskKitCore/Error.h"

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <mutex>
#include <optional>

namespace Tolva::Sync {

enum class KeyValueStoreErrorCode {
    // No folder chosen, or the chosen one is missing or not readable: never an empty store.
    unavailable,
    // A key that cannot name a file of the store.
    badKey,
    // A value of a type the store does not keep (not a number, text, date, bytes, list or map of them).
    unstorableValue,
    writeFailed,
    removeFailed,
};
using KeyValueStoreError = VeskKitCore::ErrorOf<KeyValueStoreErrorCode>;

// The key-value store that devices share their flags and settings through: a folder the user chooses,
// which another tool may keep in step between machines. One file per key, written atomically:
// "<key>.bin" holds bytes as they are, "<key>.json" any other value with its type, so each device writes
// only its own files and a sync tool never has to merge one. Every other name there (a sync tool's
// conflict copies, temporary files) is ignored. Changes made by other processes arrive through
// changedExternally; choosing another folder is reported as an account change.
//
// The folder and the watcher belong to the thread that made the store (the main thread, asserted);
// values may be read and written from any thread.
class FolderKeyValueStore : public QObject {
    Q_OBJECT
public:
    // The reasons a change reaches the mirrors, numbered as they expect them.
    enum class ChangeReason { serverChange = 0, initialSync = 1, quotaViolation = 2, accountChange = 3 };

    explicit FolderKeyValueStore(QObject* parent = nullptr);

    // An empty path turns the store off. Another folder than before is an account change.
    void setFolder(const QString& path);
    QString folder() const;
    // A folder is chosen, exists and can be listed.
    bool isAvailable() const;

    // A key is printable text of at most 200 characters without "/", "\", a leading ".", brackets or
    // "~", which sync tools add to the names of their copies.
    static bool isValidKey(const QString& key);
    // Numbers, Booleans, texts, dates, bytes, and lists and string-keyed maps of them.
    static bool isStorable(const QVariant& value);

    // Throw KeyValueStoreError: unavailable, badKey. None for a key without a file; a file that does
    // not read as a value counts as none too (logged), so one bad file never hides the others.
    std::optional<QVariant> value(const QString& key) const;
    // Every key with its value.
    QVariantMap snapshot() const;
    // Throw KeyValueStoreError; a failed write leaves the previous value.
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    // Looks at the folder again and reports what other processes changed since the last look.
    void synchronize();

    // The encoding of one value in a "<key>.json" file, and back; none for a text that is not one.
    static QByteArray encodeTyped(const QVariant& value);
    static std::optional<QVariant> decodeTyped(const QByteArray& json);

signals:
    // Keys that another process changed, added or removed; none with an account change or when the
    // folder became unavailable or available again.
    void changedExternally(ChangeReason reason, const QStringList& keys);

private:
    struct FileStamp {
        qint64 size = -1;
        qint64 inode = 0;
        qint64 modified = 0;
        bool operator==(const FileStamp& other) const = default;
    };
    using Listing = QHash<QString, FileStamp>; // by file name, only the files of keys

    // The key a file of the store holds; none for any other name.
    static std::optional<QString> keyOfFile(const QString& name);
    QString folderLocked() const;
    QString requireFolder() const;
    Listing list(const QString& folder) const;
    void rememberOwn(const QString& key);
    void watch();
    void rescan();

    QFileSystemWatcher watcher_;
    mutable std::mutex mutex_;
    QString folder_;     // guarded by mutex_
    Listing lastSeen_;   // guarded by mutex_: the files as this store last saw or wrote them
    bool wasAvailable_ = false; // owner thread
    // A use found the folder unavailable: its return is reported even when no look saw it go.
    mutable std::atomic<bool> sawUnavailable_ = false;
};

} // namespace Tolva::Sync
