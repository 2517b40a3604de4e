#pragma once

#include "VeskKitCore/Dispatch/SerialQueue.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <optional>

namespace VeskKitCore {

// A settings store: values live in memory and reach their JSON file through an atomic replace on a
// queue of the store's own, shortly after each change; flush() writes at once (the program calls it
// at quit). A file that cannot be parsed is moved aside and reported, never silently replaced.
//
// Values are JSON-shaped QVariants (bool, integer, double, string, list, map) plus dates, byte arrays,
// URLs and colours, which the file keeps as tagged objects so that they read back as what they were.
class DefaultsStore {
public:
    explicit DefaultsStore(QString filePath);
    ~DefaultsStore(); // flushes

    DefaultsStore(const DefaultsStore&) = delete;
    DefaultsStore& operator=(const DefaultsStore&) = delete;

    // The process's settings ("settings.json") and the store shared with the widget
    // ("group-settings.json"), both in the user's configuration folder.
    static DefaultsStore& standard();
    static DefaultsStore& appGroup();
    // Tests move the home folder; this drops both shared stores so the next use reopens them there.
    static void resetSharedStores();
    static void flushSharedStores();

    const QString& filePath() const noexcept { return filePath_; }

    std::optional<QVariant> object(const QString& key) const;
    void setObject(const QString& key, const QVariant& value);
    void removeObject(const QString& key);
    QVariantMap snapshot() const;

    // Writes pending changes now; throws StorageError when the write fails (the old file stays).
    void flush();
    // The path a file that could not be parsed was moved to, if that happened when the store opened.
    const std::optional<QString>& movedAsidePath() const noexcept { return movedAside_; }

    static QByteArray encode(const QVariantMap& values);
    static std::optional<QVariantMap> decode(const QByteArray& bytes);

private:
    void load();
    void scheduleSave();
    void writeSnapshot();

    QString filePath_;
    mutable std::mutex mutex_;
    QVariantMap values_;
    bool dirty_ = false;
    bool saveScheduled_ = false;
    bool writable_ = true;
    std::optional<QString> movedAside_;
    std::unique_ptr<SerialQueue> saveQueue_;
};

} // namespace VeskKitCore
