#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

namespace Tolva {

class FolderSubscriptionSessions;
class Library;

// A connected folder outside the library whose audio files can be pulled in or followed.
struct FolderSource {
    QUuid id;
    QString displayName;
    QByteArray bookmark;
    std::optional<QDateTime> lastAbsorbedAt;

    // None when no bookmark can be made for the folder.
    static std::optional<FolderSource> make(const QString& folder);
    // The folder now; a stale bookmark is renewed in the store. None when it cannot be reached.
    std::optional<QString> resolvedPath() const;

    QString sourceKey() const { return id.toString(QUuid::WithoutBraces).toUpper(); }
    QJsonObject toJson() const;
    static std::optional<FolderSource> fromJson(const QJsonObject& object);
    bool operator==(const FolderSource& other) const = default;
};

// The list of folder sources under the setting "folderSources" (JSON bytes). Read-modify-write
// sequences are serialised by one lock, since pulls and subscription scans renew bookmarks off the main
// thread. Stored bytes that do not decode are kept aside under "folderSources.unreadable-<time>"
// before anything is written over them. Each save is told as the change of that setting.
namespace FolderSourceStore {

inline constexpr const char* settingKey = "folderSources";

// None when bytes are stored that do not decode (the caller can tell the user); empty when nothing is.
std::optional<std::vector<FolderSource>> stored();
// The decoded list, or empty.
std::vector<FolderSource> all();
void save(const std::vector<FolderSource>& sources);
void add(const FolderSource& source);
// Replaces the stored source with the same id; nothing (no save, no change told) when none has it.
void update(const FolderSource& source);
// Saves the list without it, then ends its folder subscription in `library` (its songs stay) and tells
// `subscriptions` so.
void remove(const QUuid& id, const std::shared_ptr<Library>& library, std::weak_ptr<FolderSubscriptionSessions> subscriptions);
// The first source whose folder is this folder (symbolic links resolved).
std::optional<FolderSource> sourceFor(const QString& folder);
// Adds the folder unless it is already connected; the new source, or none.
std::optional<FolderSource> addFolder(const QString& folder);

std::optional<std::vector<FolderSource>> decode(const QByteArray& bytes);
QByteArray encode(const std::vector<FolderSource>& sources);

} // namespace FolderSourceStore
} // namespace Tolva
