/*
 * Runs a playlist's query and keeps its last answer, which readers get sorted on demand. A refresh
 * runs either a query that gives songs directly, or one that gives identifiers, whose songs are
 * made only when the identifiers differ from the last ones. Runs may overlap, so each takes a
 * number at its start and an answer older than the one kept is dropped. Queries and song making
 * happen outside the state lock; the lock covers only the taking of numbers and the swapping of
 * results. Changes of sort or view mode are announced through the library, while refreshes
 * announce nothing.
 */
#include "TolvaCore/Playlists/SmartPlaylist.h"

#include "TolvaCore/Foundation/LibraryAccess.h"
#include "TolvaCore/Foundation/LibraryChangePayload.h"

namespace Tolva {

SmartPlaylist::SmartPlaylist(Description description, SongsQuery songsQuery, std::weak_ptr<LibraryAccess> library)
    : SmartPlaylist(std::move(description), std::move(songsQuery), {}, {}, std::move(library))
{
}

SmartPlaylist::SmartPlaylist(Description description, IdentifiersQuery identifiersQuery, Materializer materialize,
                             std::weak_ptr<LibraryAccess> library)
    : SmartPlaylist(std::move(description), {}, std::move(identifiersQuery), std::move(materialize), std::move(library))
{
}

// The base class reads the name from the description before the member takes the description over,
// because bases are initialised first. The public constructors each leave the other kind of query
// empty, and an empty identifiers query is what later marks a list of songs.
SmartPlaylist::SmartPlaylist(Description description, SongsQuery songsQuery, IdentifiersQuery identifiersQuery,
                             Materializer materialize, std::weak_ptr<LibraryAccess> library)
    : Playlist(description.name, {})
    , description_(std::move(description))
    , songsQuery_(std::move(songsQuery))
    , identifiersQuery_(std::move(identifiersQuery))
    , materialize_(std::move(materialize))
    , library_(std::move(library))
{
}

SmartPlaylist::~SmartPlaylist() = default;

// Gathers one change into the sets. Several payloads can be added before followChanges reads them,
// and identifiers collected before a full refresh simply stay, since followChanges looks at the
// full refresh flag first.
void LibrarySongChanges::add(const std::optional<LibraryChangePayload>& payload)
{
    if (!payload || payload->changeKind() == LibraryChangePayload::ChangeKind::fullRefresh) {
        everything = true;
        return;
    }
    (payload->changeKind() == LibraryChangePayload::ChangeKind::songsRemoved ? removed : changed) += payload->changedSongIDs();
}

std::optional<SmartPlaylist::Key> SmartPlaylist::shuffleDefaultsKey() const
{
    return readLocked(shuffleDefaultsKey_);
}

void SmartPlaylist::setShuffleDefaultsKey(const std::optional<Key>& key)
{
    writeLocked(shuffleDefaultsKey_, key);
}

SongList SmartPlaylist::cachedSongs() const
{
    // The pointer is never null: it starts at an empty list and is only ever replaced by another
    // list. The order is that of the query, without the sort.
    return *readLocked(cachedSongs_);
}

SongList SmartPlaylist::songs() const
{
    std::shared_ptr<const SongList> songs;
    PlaylistSortField field;
    PlaylistSortDirection direction;
    {
        // List and sort settings are taken together, so they belong to the same moment. Sorting
        // then works on a shared list that nobody changes, without holding up a refresh.
        std::lock_guard lock(stateMutex_);
        songs = cachedSongs_;
        field = sortField_;
        direction = sortDirection_;
    }
    if (field == PlaylistSortField::manual && direction == PlaylistSortDirection::ascending)
        return *songs;
    return PlaylistSort::sort(*songs, field, direction);
}

void SmartPlaylist::setSongs(SongList)
{
    // The songs are the query's answer only.
}

PlaylistSortField SmartPlaylist::sortField() const
{
    return readLocked(sortField_);
}

void SmartPlaylist::setSortField(PlaylistSortField field)
{
    {
        // The lock ends with this block, before the announcement, so whoever handles that can read
        // the playlist's state again. Setting the same field announces nothing.
        std::lock_guard lock(stateMutex_);
        if (sortField_ == field)
            return;
        sortField_ = field;
    }
    postPlaylistsUpdated();
}

PlaylistSortDirection SmartPlaylist::sortDirection() const
{
    return readLocked(sortDirection_);
}

void SmartPlaylist::setSortDirection(PlaylistSortDirection direction)
{
    {
        std::lock_guard lock(stateMutex_);
        if (sortDirection_ == direction)
            return;
        sortDirection_ = direction;
    }
    postPlaylistsUpdated();
}

bool SmartPlaylist::playsShuffled() const
{
    const auto key = shuffleDefaultsKey();
    return key && VeskKitCore::Defaults::boolFor(*key);
}

void SmartPlaylist::setPlaysShuffled(bool shuffled)
{
    if (const auto key = shuffleDefaultsKey())
        VeskKitCore::Defaults::setBool(shuffled, *key);
}

SmartPlaylist::Key SmartPlaylist::viewModeKey() const
{
    // A settings key "recent" gives "playlistViewMode.recent". Lists with neither key nor name
    // share the bare prefix and so one view mode.
    const QString suffix = description_.defaultsKey ? description_.defaultsKey->rawValue : name().value_or(QString());
    return Key(QStringLiteral("playlistViewMode.") + suffix);
}

qint64 SmartPlaylist::viewMode() const
{
    return VeskKitCore::Defaults::integerFor(viewModeKey());
}

void SmartPlaylist::setViewMode(qint64 mode)
{
    const Key key = viewModeKey();
    if (VeskKitCore::Defaults::integerFor(key) == mode)
        return;
    VeskKitCore::Defaults::setInteger(mode, key);
    postPlaylistsUpdated();
}

bool SmartPlaylist::shouldBeHidden() const
{
    // Also true for an optional list before its first run, as the kept answer starts empty.
    return description_.isOptional && songs().empty();
}

void SmartPlaylist::refresh()
{
    // The captured shared pointer keeps the playlist alive until the run ends. The object must
    // already be owned by a shared pointer, or shared_from_this throws.
    LibraryAccess::orNone(library_)->runOnDatabaseQueue([self = shared_from_this()] { self->refreshNow(); });
}

bool SmartPlaylist::refreshNow()
{
    std::uint64_t run = 0;
    {
        std::lock_guard lock(stateMutex_);
        // Numbered before the query, so that start order decides. If runs 1 and 2 overlap and 2
        // finishes first, runKept_ is 2 and run 1 is dropped on arrival.
        run = ++runsStarted_;
    }
    if (!identifiersQuery_) {
        SongList answer = songsQuery_ ? songsQuery_(*this) : SongList();
        std::lock_guard lock(stateMutex_);
        if (run < runKept_)
            return false;
        runKept_ = run;
        // Songs are not compared here, so a kept answer of this kind counts as a change.
        cachedSongs_ = std::make_shared<const SongList>(std::move(answer));
        return true;
    }
    auto identifiers = std::make_shared<const PackedIdentifiers>(identifiersQuery_(*this));
    {
        std::lock_guard lock(stateMutex_);
        if (run < runKept_)
            return false;
        // With no earlier identifiers even an empty answer goes on and counts as a change. An
        // equal answer still moves runKept_ forward, so that an older run finishing later cannot
        // replace it.
        if (identifiers_ && *identifiers_ == *identifiers) {
            runKept_ = run;
            return false;
        }
    }
    // Made while the last answer still holds its songs, so those the two answers share are found living.
    SongList songs = materialize_ ? materialize_(identifiers->texts()) : SongList();
    std::lock_guard lock(stateMutex_);
    // Checked again because the lock was free while the songs were made, and a later run may have
    // stored its answer meanwhile.
    if (run < runKept_)
        return false;
    runKept_ = run;
    // Identifiers and songs change under one lock, so holdsAny tests the identifiers of the songs
    // being shown.
    identifiers_ = std::move(identifiers);
    cachedSongs_ = std::make_shared<const SongList>(std::move(songs));
    return true;
}

std::uint64_t SmartPlaylist::runsStarted() const
{
    return readLocked(runsStarted_);
}

void SmartPlaylist::adoptAnswer(const SmartPlaylist& predecessor)
{
    if (&predecessor == this)
        return;
    std::shared_ptr<const SongList> songs;
    std::shared_ptr<const PackedIdentifiers> identifiers;
    {
        // The two locks are taken one after the other, never together, so two lists adopting from
        // each other cannot block each other. The run counters stay this list's own.
        std::lock_guard lock(predecessor.stateMutex_);
        songs = predecessor.cachedSongs_;
        identifiers = predecessor.identifiers_;
    }
    std::lock_guard lock(stateMutex_);
    cachedSongs_ = std::move(songs);
    identifiers_ = std::move(identifiers);
}

bool SmartPlaylist::holdsAny(const QSet<QString>& identifiers) const
{
    const auto held = readLocked(identifiers_);
    return held && held->containsAny(identifiers);
}

bool SmartPlaylist::followChanges(const LibrarySongChanges& changes)
{
    if (changes.everything)
        return refreshNow();
    // A list of songs runs its query for full refreshes only. A list of identifiers follows every
    // change, cheaply: a removed song can leave only the lists that hold it; an added or changed one may
    // enter any list, whose songs are made again only when its answer changed.
    if (!identifiersQuery_ || !changes.any())
        return false;
    // With {A} removed and {B, C} held the query is not run. Before a first answer holdsAny is
    // false, so removals alone start no run.
    if (changes.changed.isEmpty() && !holdsAny(changes.removed))
        return false;
    return refreshNow();
}

void SmartPlaylist::postPlaylistsUpdated() const
{
    if (const auto library = LibraryAccess::answering(library_))
        library->announcePlaylistsUpdated();
}

} // namespace Tolva
