/*
 * Edits the reference list of a user's playlist and gives the playlist its identifier. Each edit
 * changes the references and the revision count together inside editRefs, then calls
 * commitPlaylistsChange once after it. The edits by index check their range inside editRefs,
 * against the list as it is at that moment, and commit only when something was done. Adding and
 * removing by song commit in either case.
 */
#include "TolvaCore/Playlists/UserPlaylist.h"

#include "TolvaCore/References/SongRefManager.h"
#include "TolvaModel/Entities/Song.h"

#include <QUuid>

#include <algorithm>
#include <functional>

namespace Tolva {

QString UserPlaylist::newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

UserPlaylist::UserPlaylist(std::optional<QString> name, const SongList& songs, const std::shared_ptr<LibraryAccess>& library)
    : ArchivablePlaylist(std::move(name), songs, library)
    , uuid_(newUuid())
{
}

UserPlaylist::UserPlaylist(std::optional<QString> name, const SongList& songs, std::shared_ptr<SongRefManager> refs)
    : ArchivablePlaylist(std::move(name), songs, std::move(refs))
    , uuid_(newUuid())
{
}

// Decoding the same object twice gives two identifiers, until setUuid puts a known one in place.
UserPlaylist::UserPlaylist(const ArchivedForm& form)
    : ArchivablePlaylist(form)
    , uuid_(newUuid())
{
}

UserPlaylistPtr UserPlaylist::fromJson(const QJsonObject& object, const std::shared_ptr<LibraryAccess>& library)
{
    return decodeAs<UserPlaylist>(object, library);
}

QString UserPlaylist::uuid() const
{
    std::lock_guard lock(uuidMutex_);
    return uuid_;
}

void UserPlaylist::setUuid(const QString& uuid)
{
    std::lock_guard lock(uuidMutex_);
    uuid_ = uuid;
}

void UserPlaylist::addSongs(const SongList& songs)
{
    // References are made before the edit starts, so the edit itself only appends.
    SongRefList added = makeRefs(songs);
    editRefs([&](SongRefList& refs, std::int64_t& revision) {
        refs.insert(refs.end(), added.begin(), added.end());
        ++revision;
    });
    commitPlaylistsChange();
}

void UserPlaylist::removeSongs(const SongList& songs)
{
    for (const auto& song : songs) {
        // The list is read anew for each song, so earlier removals are seen. From A, B, A,
        // removing A once leaves B, A; naming A twice removes both. References that do not resolve
        // are passed over.
        for (const auto& ref : songRefs()) {
            const SongPtr resolved = resolvedSong(*ref);
            if (!resolved || !resolved->isEqual(song.get()))
                continue;
            editRefs([&](SongRefList& refs, std::int64_t& revision) {
                // Looked up again by identity, not by position, because the list may have changed
                // since it was read.
                if (const auto found = std::find(refs.begin(), refs.end(), ref); found != refs.end()) {
                    refs.erase(found);
                    ++revision;
                }
            });
            break;
        }
    }
    commitPlaylistsChange();
}

void UserPlaylist::removeAt(qint64 index)
{
    removeAt(std::vector<qint64>{index});
}

void UserPlaylist::removeAt(std::vector<qint64> indexes)
{
    // From the last, so each removal leaves the places before it as they were.
    std::sort(indexes.begin(), indexes.end(), std::greater<>());
    // Unique drops only neighbouring repeats, so it relies on the sort: 1, 4, 4 becomes 4, 4, 1
    // and then 4, 1. Without it the second 4 would remove the reference that had moved into that
    // place.
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    bool removed = false;
    editRefs([&](SongRefList& refs, std::int64_t& revision) {
        for (const qint64 index : indexes) {
            if (index < 0 || index >= static_cast<qint64>(refs.size()))
                continue;
            refs.erase(refs.begin() + index);
            ++revision;
            removed = true;
        }
    });
    if (removed)
        commitPlaylistsChange();
}

void UserPlaylist::insert(const SongPtr& song, qint64 index)
{
    insertSongs({song}, index);
}

void UserPlaylist::insertSongs(const SongList& songs, qint64 index)
{
    SongRefList inserted = makeRefs(songs);
    bool done = false;
    editRefs([&](SongRefList& refs, std::int64_t& revision) {
        // An index equal to the count is allowed and appends. An empty song list at a valid index
        // still counts a revision and commits.
        if (index < 0 || index > static_cast<qint64>(refs.size()))
            return;
        refs.insert(refs.begin() + index, inserted.begin(), inserted.end());
        ++revision;
        done = true;
    });
    if (done)
        commitPlaylistsChange();
}

void UserPlaylist::moveFrom(qint64 source, qint64 destination)
{
    bool moved = false;
    editRefs([&](SongRefList& refs, std::int64_t& revision) {
        const auto count = static_cast<qint64>(refs.size());
        if (source < 0 || source >= count || destination < 0 || destination >= count)
            return;
        // This copy keeps the reference alive while it is out of the list. Moving 0 to 2 in a, b,
        // c, d leaves b, c, d after the erase and gives b, c, a, d. Equal source and destination
        // still count as a move.
        SongRefPtr ref = refs[source];
        refs.erase(refs.begin() + source);
        refs.insert(refs.begin() + destination, std::move(ref));
        revision += 2;
        moved = true;
    });
    if (moved)
        commitPlaylistsChange();
}

} // namespace Tolva
