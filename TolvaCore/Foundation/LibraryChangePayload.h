#pragma once

#include <QMetaType>
#include <QSet>
#include <QString>

namespace Tolva {

// What the library's `changed` tells its receivers: a hint at what changed. Receivers stay correct when
// changes they were not told about happened as well.
class LibraryChangePayload {
public:
    enum class ChangeKind { songsAdded, songsRemoved, metadataUpdated, fullRefresh };

    LibraryChangePayload() = default;
    LibraryChangePayload(ChangeKind kind, QSet<QString> changedSongIDs);

    // The shared full-refresh payload (no identifiers).
    static const LibraryChangePayload& fullRefresh();

    ChangeKind changeKind() const { return kind_; }
    const QSet<QString>& changedSongIDs() const { return changedSongIDs_; }

    // Two payloads waiting in one pass become one that covers both: the same kind unites the
    // identifiers; a full refresh, or two different kinds, give a full refresh.
    static LibraryChangePayload merged(const LibraryChangePayload& waiting, const LibraryChangePayload& incoming);

    bool operator==(const LibraryChangePayload& other) const = default;

private:
    ChangeKind kind_ = ChangeKind::fullRefresh;
    QSet<QString> changedSongIDs_;
};

// The case name, as debug lines write it.
QString caseName(LibraryChangePayload::ChangeKind kind);

} // namespace Tolva

Q_DECLARE_METATYPE(Tolva::LibraryChangePayload)
