#pragma once

#include <QMetaType>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace VeskKitCore {
struct Notification;
}

namespace Tolva {

// What "Library has been updated." tells its observers: a hint at what changed. Observers stay correct
// when changes they were not told about happened as well, and read a missing payload as a full refresh.
class LibraryChangePayload {
public:
    enum class ChangeKind { songsAdded, songsRemoved, metadataUpdated, fullRefresh };

    // The user-info key of the payload: "LibraryChangePayload".
    static const QString& userInfoKey();

    LibraryChangePayload() = default;
    LibraryChangePayload(ChangeKind kind, QSet<QString> changedSongIDs);

    // The shared full-refresh payload (no identifiers).
    static const LibraryChangePayload& fullRefresh();

    ChangeKind changeKind() const { return kind_; }
    const QSet<QString>& changedSongIDs() const { return changedSongIDs_; }

    // None when the notification carries no payload (then observers refresh fully).
    static std::optional<LibraryChangePayload> fromNotification(const VeskKitCore::Notification& notification);
    static std::optional<LibraryChangePayload> fromUserInfo(const QVariantMap& userInfo);
    QVariantMap userInfo() const;

    // Two payloads waiting in one pass become one that covers both: the same kind unites the
    // identifiers; a full refresh, or two different kinds, give a full refresh.
    static LibraryChangePayload merged(const LibraryChangePayload& waiting, const LibraryChangePayload& incoming);
    // The same over two user-info maps; a map without a payload stands for a full refresh.
    static QVariantMap mergedUserInfo(const QVariantMap& waiting, const QVariantMap& incoming);

    bool operator==(const LibraryChangePayload& other) const = default;

private:
    ChangeKind kind_ = ChangeKind::fullRefresh;
    QSet<QString> changedSongIDs_;
};

// The case name, as debug lines write it.
QString caseName(LibraryChangePayload::ChangeKind kind);

} // namespace Tolva

Q_DECLARE_METATYPE(Tolva::LibraryChangePayload)
