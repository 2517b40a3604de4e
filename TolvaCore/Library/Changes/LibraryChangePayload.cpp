/*
 * Describes what changed in the library and carries that description to observers, directly or
 * inside a notification's user-info map under one key. What cannot be described exactly becomes a
 * full refresh, both when payloads are merged and when a map has none. A full refresh holds no
 * identifiers: the constructor drops them, so that two full refreshes compare equal.
 */
#include "TolvaCore/Library/Changes/LibraryChangePayload.h"

#include "VeskKitCore/Notifications/NotificationCenter.h"

namespace Tolva {

const QString& LibraryChangePayload::userInfoKey()
{
    static const QString key = QStringLiteral("LibraryChangePayload");
    return key;
}

LibraryChangePayload::LibraryChangePayload(ChangeKind kind, QSet<QString> changedSongIDs)
    : kind_(kind), changedSongIDs_(kind == ChangeKind::fullRefresh ? QSet<QString>() : std::move(changedSongIDs))
{
}

const LibraryChangePayload& LibraryChangePayload::fullRefresh()
{
    static const LibraryChangePayload payload(ChangeKind::fullRefresh, {});
    return payload;
}

std::optional<LibraryChangePayload> LibraryChangePayload::fromNotification(const VeskKitCore::Notification& notification)
{
    return fromUserInfo(notification.userInfo);
}

std::optional<LibraryChangePayload> LibraryChangePayload::fromUserInfo(const QVariantMap& userInfo)
{
    const auto entry = userInfo.constFind(userInfoKey());
    // canConvert alone would also accept another type that has a registered conversion; the exact
    // type check makes such an entry count as no payload.
    if (entry == userInfo.constEnd() || !entry->canConvert<LibraryChangePayload>()
        || entry->metaType() != QMetaType::fromType<LibraryChangePayload>())
        return std::nullopt;
    return entry->value<LibraryChangePayload>();
}

QVariantMap LibraryChangePayload::userInfo() const
{
    return {{userInfoKey(), QVariant::fromValue(*this)}};
}

LibraryChangePayload LibraryChangePayload::merged(const LibraryChangePayload& waiting, const LibraryChangePayload& incoming)
{
    // songsAdded {a} and songsAdded {b} give songsAdded {a, b}; songsAdded {a} and songsRemoved
    // {a} give a full refresh, because a payload has room for one kind.
    if (waiting.kind_ != incoming.kind_ || waiting.kind_ == ChangeKind::fullRefresh)
        return fullRefresh();
    return LibraryChangePayload(waiting.kind_, waiting.changedSongIDs_ | incoming.changedSongIDs_);
}

QVariantMap LibraryChangePayload::mergedUserInfo(const QVariantMap& waiting, const QVariantMap& incoming)
{
    const auto a = fromUserInfo(waiting);
    const auto b = fromUserInfo(incoming);
    QVariantMap result = waiting;
    result.insert(incoming);
    // Written last, since the insert above has just put the incoming payload over the waiting one;
    // for other shared keys the incoming value stands.
    result.insert(userInfoKey(), QVariant::fromValue(merged(a.value_or(fullRefresh()), b.value_or(fullRefresh()))));
    return result;
}

QString caseName(LibraryChangePayload::ChangeKind kind)
{
    switch (kind) {
    case LibraryChangePayload::ChangeKind::songsAdded:
        return QStringLiteral("songsAdded");
    case LibraryChangePayload::ChangeKind::songsRemoved:
        return QStringLiteral("songsRemoved");
    case LibraryChangePayload::ChangeKind::metadataUpdated:
        return QStringLiteral("metadataUpdated");
    case LibraryChangePayload::ChangeKind::fullRefresh:
        break;
    }
    return QStringLiteral("fullRefresh");
}

} // namespace Tolva
