#pragma once

#include "TolvaCore/Playlists/ArchivablePlaylist.h"

namespace Tolva {

class UserPlaylist;
using UserPlaylistPtr = std::shared_ptr<UserPlaylist>;

// A playlist the user made, imported or received. Every edit counts its revisions, then announces
// the change and stores the whole user list at once (through its library, when it has one). Indexes are positions among the references, counting those that do not resolve at the moment.
class UserPlaylist : public ArchivablePlaylist {
public:
    // Both give the playlist a new identifier; the stored identifier is not part of the archived form.
    UserPlaylist(std::optional<QString> name, const SongList& songs, const std::shared_ptr<LibraryAccess>& library = nullptr);
    // Resolving through `refs`, which it keeps, with no library to store it.
    UserPlaylist(std::optional<QString> name, const SongList& songs, std::shared_ptr<SongRefManager> refs);
    static UserPlaylistPtr fromJson(const QJsonObject& object, const std::shared_ptr<LibraryAccess>& library = nullptr);

    QString uuid() const;
    void setUuid(const QString& uuid);

    // Appends one reference per song (one revision, also for no songs).
    void addSongs(const SongList& songs);
    // For each song, drops the first reference that resolves to an equal song (one revision each).
    void removeSongs(const SongList& songs);
    // An index outside the references changes nothing and stores nothing.
    void removeAt(qint64 index);
    // The references at these positions (each counted before any goes) in one edit: a revision per
    // reference removed, then one announcement and one store. Positions outside the references and
    // repeats are passed over; none left changes nothing and stores nothing.
    void removeAt(std::vector<qint64> indexes);
    // Indexes from 0 to the count; any other is refused without change.
    void insert(const SongPtr& song, qint64 index);
    void insertSongs(const SongList& songs, qint64 index);
    // Takes the reference out, then puts it at the destination counted in the shortened list (two
    // revisions). A source outside the references or a destination outside 0 to count - 1 is refused.
    void moveFrom(qint64 source, qint64 destination);

    // A new identifier: a random UUID, upper case, 36 characters.
    static QString newUuid();

private:
    friend class ArchivablePlaylist;
    explicit UserPlaylist(const ArchivedForm& form);

    mutable std::mutex uuidMutex_;
    QString uuid_;
};

} // namespace Tolva
