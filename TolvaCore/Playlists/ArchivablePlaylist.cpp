/*
 * Keeps a playlist as a list of song references and resolves them to songs on demand through a
 * reference manager. Sort, shuffle and view settings sit beside the list; changing one saves the
 * playlists and announces the change. Resolved songs are cached under three version numbers. When
 * the manager reports an update, a cleanup scans the references in the background and removes, on
 * the main thread, those that still do not resolve. stateMutex_ guards the list, the cache and the
 * cleanup flags, and song lookups run outside it.
 */
#include "TolvaCore/Playlists/ArchivablePlaylist.h"

#include "TolvaCore/Foundation/Archives/ArchiveJson.h"
#include "TolvaCore/Foundation/Archives/ArchiveLists.h"
#include "TolvaCore/Foundation/LibraryAccess.h"
#include "TolvaCore/References/SongRefManager.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Dispatch/ConcurrentQueue.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Text/StringUtilities.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QJsonArray>
#include <QTextBoundaryFinder>

#include <unordered_set>

namespace Tolva {

namespace {
namespace Key {
// toJson() and readArchivedForm() share these keys, so a renamed key no longer finds the values in
// archives already stored.
TOLVA_ARCHIVE_KEY(name) TOLVA_ARCHIVE_KEY(songRefs) TOLVA_ARCHIVE_KEY(sortField)
TOLVA_ARCHIVE_KEY(sortDirection) TOLVA_ARCHIVE_KEY(playsShuffled) TOLVA_ARCHIVE_KEY(viewMode)
} // namespace Key

std::shared_ptr<SongRefManager> refsOf(const std::shared_ptr<LibraryAccess>& library)
{
    return library && library->hasLibrary() ? library->songRefs() : nullptr;
}

// Without a library there is nothing to resolve against: a playlist made of songs then keeps them in a
// map of its own.
std::shared_ptr<SongRefManager> refsOrOwn(const std::shared_ptr<LibraryAccess>& library)
{
    if (auto refs = refsOf(library))
        return refs;
    return SongRefManager::make([](const SongRefKey&) { return SongPtr(); });
}
} // namespace

ArchivablePlaylist::ArchivablePlaylist(std::optional<QString> name, const SongList& songs,
                                       const std::shared_ptr<LibraryAccess>& library)
    : ArchivablePlaylist(std::move(name), songs, refsOrOwn(library), library)
{
}

// SongRef::makeAll() needs refs before it is moved into refs_. Members are initialised in the
// order of their declaration, not of this list, so songRefs_ has to be declared ahead of refs_.
ArchivablePlaylist::ArchivablePlaylist(std::optional<QString> name, const SongList& songs,
                                       std::shared_ptr<SongRefManager> refs, std::weak_ptr<LibraryAccess> library)
    : Playlist(std::move(name), {})
    , songRefs_(SongRef::makeAll(songs, refs.get()))
    , refs_(std::move(refs))
    , library_(std::move(library))
    , link_(std::make_shared<Link>())
{
    observeReferenceManager();
}

// Without a library refs_ is null here: the references are kept and can be archived again, but
// nothing resolves and no cleanup is hooked up.
ArchivablePlaylist::ArchivablePlaylist(const ArchivedForm& form)
    : Playlist(form.name, {})
    , sortField_(form.sortField)
    , sortDirection_(form.sortDirection)
    , playsShuffled_(form.playsShuffled)
    , viewMode_(form.viewMode)
    , songRefs_(form.refs)
    , refs_(refsOf(form.library))
    , library_(form.library)
    , link_(std::make_shared<Link>())
{
    observeReferenceManager();
}

ArchivablePlaylist::~ArchivablePlaylist()
{
    // An update already queued can still run after the disconnect. Clearing the link under its
    // mutex makes that handler find no playlist.
    QObject::disconnect(refsUpdated_);
    std::lock_guard lock(link_->mutex);
    link_->playlist = nullptr;
}

void ArchivablePlaylist::observeReferenceManager()
{
    const auto& refs = refs_;
    if (!refs)
        return;
    link_->playlist = this;
    // The handler reaches the playlist only through its weak self-reference, which fails once
    // destruction (of a subclass too) has begun; the link keeps `this` from dangling meanwhile.
    refsUpdated_ = QObject::connect(&refs->events(), &SongRefEvents::cacheUpdated, &refs->events(), [link = link_] {
        // Has to live outside the locked block: if this becomes the last owner, releasing it runs
        // the destructor, which takes the same mutex.
        std::shared_ptr<ArchivablePlaylist> self;
        {
            std::lock_guard lock(link->mutex);
            if (link->playlist)
                self = link->playlist->weak_from_this().lock();
        }
        // Cleanup asserts the main thread, so the events object must live there for the queued
        // call to arrive on it.
        if (self)
            self->cleanUpInvalidRefs();
    }, Qt::QueuedConnection);
}

std::optional<QString> ArchivablePlaylist::archivedName(const std::optional<QString>& name)
{
    if (!name || VeskKitCore::isBlank(*name))
        return std::nullopt;
    // Walks back from the end, so a long name keeps its last characters, counted as graphemes so
    // that none is split. With a limit of 3, "abcde" steps to 4, 3, 2 and gives "cde"; "abc"
    // reaches 0 on the third step and is answered whole.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, *name);
    graphemes.toEnd();
    for (int kept = 0; kept < maximumArchivedNameLength; ++kept) {
        if (graphemes.toPreviousBoundary() <= 0)
            return name;
    }
    return name->mid(graphemes.position());
}

QJsonObject ArchivablePlaylist::toJson() const
{
    QJsonObject object;
    ArchiveJson::insertOptional(object, Key::name, archivedName(this->name()));
    QJsonArray refs;
    for (const auto& ref : songRefs())
        refs.append(ref->toJson());
    object.insert(Key::songRefs, refs);
    object.insert(Key::sortField, static_cast<int>(sortField()));
    object.insert(Key::sortDirection, static_cast<int>(sortDirection()));
    object.insert(Key::playsShuffled, playsShuffled());
    object.insert(Key::viewMode, viewMode());
    return object;
}

std::optional<ArchivablePlaylist::ArchivedForm> ArchivablePlaylist::readArchivedForm(const QJsonObject& object)
{
    auto refs = ArchiveLists::read<SongRefPtr>(object, Key::songRefs, &SongRef::fromJson);
    // The reference list is the only required part: without it the object is refused, while the
    // other fields fall back to defaults.
    if (!refs)
        return std::nullopt;
    ArchivedForm form;
    form.name = archivedName(ArchiveJson::string(object, Key::name));
    form.refs = std::move(*refs);
    form.sortField = PlaylistSort::fieldOrManual(ArchiveJson::integer(object, Key::sortField).value_or(0));
    form.sortDirection = PlaylistSort::directionOrAscending(ArchiveJson::integer(object, Key::sortDirection).value_or(0));
    form.playsShuffled = ArchiveJson::boolean(object, Key::playsShuffled).value_or(false);
    form.viewMode = ArchiveJson::integer(object, Key::viewMode).value_or(0);
    return form;
}

ArchivablePlaylistPtr ArchivablePlaylist::fromJson(const QJsonObject& object, const std::shared_ptr<LibraryAccess>& library)
{
    return decodeAs<ArchivablePlaylist>(object, library);
}

std::shared_ptr<LibraryAccess> ArchivablePlaylist::answeringLibrary() const
{
    return LibraryAccess::answering(library_);
}

PlaylistSortField ArchivablePlaylist::sortField() const
{
    return readLocked(sortField_);
}

void ArchivablePlaylist::setSortField(PlaylistSortField field)
{
    if (exchange(sortField_, field))
        commitPlaylistsChange();
}

PlaylistSortDirection ArchivablePlaylist::sortDirection() const
{
    return readLocked(sortDirection_);
}

void ArchivablePlaylist::setSortDirection(PlaylistSortDirection direction)
{
    if (exchange(sortDirection_, direction))
        commitPlaylistsChange();
}

qint64 ArchivablePlaylist::viewMode() const
{
    return readLocked(viewMode_);
}

void ArchivablePlaylist::setViewMode(qint64 mode)
{
    if (exchange(viewMode_, mode))
        commitPlaylistsChange();
}

bool ArchivablePlaylist::playsShuffled() const
{
    return readLocked(playsShuffled_);
}

void ArchivablePlaylist::setPlaysShuffled(bool shuffled)
{
    if (exchange(playsShuffled_, shuffled))
        commitPlaylistsChange();
}

SongList ArchivablePlaylist::songs() const
{
    SongList resolved = resolvedSongs();
    const PlaylistSortField field = sortField();
    const PlaylistSortDirection direction = sortDirection();
    // Manual ascending is the stored order, so no sort is needed; manual descending still goes
    // through the sort.
    if (field == PlaylistSortField::manual && direction == PlaylistSortDirection::ascending)
        return resolved;
    return PlaylistSort::sort(std::move(resolved), field, direction);
}

void ArchivablePlaylist::setSongs(SongList)
{
    // The content is the references; songs are only ever answered from them.
}

SongList ArchivablePlaylist::resolve(SongRefManager& manager, const SongRefList& refs)
{
    SongList songs;
    songs.reserve(refs.size());
    for (const auto& ref : refs) {
        // References without a song are skipped, so the result can be shorter than refs and
        // positions in the two need not match.
        if (SongPtr song = manager.song(*ref))
            songs.push_back(std::move(song));
    }
    return songs;
}

SongList ArchivablePlaylist::resolvedSongs() const
{
    const auto& manager = refs_;
    if (!manager)
        return {};
    // Without an answering library there is no entity version to check a cache against, so the
    // songs are resolved afresh.
    const auto library = answeringLibrary();
    if (!library)
        return resolve(*manager, songRefs());

    // Both versions are read before resolving. If the library changes meanwhile, the cache carries
    // the older numbers and the next reader resolves again; read afterwards, they could mark old
    // songs as current.
    const std::uint64_t entityVersion = library->entityCacheVersion();
    const std::int64_t generation = manager->generation();
    SongRefList refs;
    std::int64_t revision = 0;
    {
        std::lock_guard lock(stateMutex_);
        if (cachedResolved_ && cachedResolved_->entityVersion == entityVersion &&
            cachedResolved_->refGeneration == generation && cachedResolved_->refsRevision == refsRevision_)
            return cachedResolved_->songs;
        refs = songRefs_;
        revision = refsRevision_;
    }
    // Runs without the lock, on the copied list, so other readers are not held up while the
    // manager looks songs up.
    SongList songs = resolve(*manager, refs);
    std::lock_guard lock(stateMutex_);
    // An edit made meanwhile leaves the cache to the next reader.
    if (revision == refsRevision_)
        cachedResolved_ = Resolution{entityVersion, generation, revision, songs};
    return songs;
}

std::vector<PlaylistSongRefMetadata> ArchivablePlaylist::songRefMetadata() const
{
    std::vector<PlaylistSongRefMetadata> metadata;
    for (const auto& ref : songRefs())
        metadata.push_back(ref->key());
    return metadata;
}

AlbumList ArchivablePlaylist::albums() const
{
    // Songs of one album add it once and songs without an album add nothing; the order is the
    // set's, not the playlist's.
    EntitySet<Album> distinct;
    for (const auto& song : songs()) {
        if (AlbumPtr album = song->album())
            distinct.insert(std::move(album));
    }
    return AlbumList(distinct.begin(), distinct.end());
}

ArtistList ArchivablePlaylist::artists() const
{
    EntitySet<Artist> distinct;
    for (const auto& song : songs()) {
        if (ArtistPtr artist = song->albumArtist())
            distinct.insert(std::move(artist));
    }
    return ArtistList(distinct.begin(), distinct.end());
}

SongRefList ArchivablePlaylist::songRefs() const
{
    return readLocked(songRefs_);
}

SongPtr ArchivablePlaylist::resolvedSong(SongRef& ref) const
{
    return refs_ ? refs_->song(ref) : nullptr;
}

std::int64_t ArchivablePlaylist::refsRevision() const
{
    return readLocked(refsRevision_);
}

bool ArchivablePlaylist::isPendingRefCleanup() const
{
    return readLocked(pendingRefCleanup_);
}

bool ArchivablePlaylist::isCleaningUpRefs() const
{
    return readLocked(isCleaningUpRefs_);
}

void ArchivablePlaylist::cleanUpInvalidRefs()
{
    TOLVA_ASSERT_MAIN_THREAD();
    const std::weak_ptr<ArchivablePlaylist> weak = weak_from_this();
    switch (LibraryAccess::orNone(library_)->referenceCleanUpReadiness()) {
    case LibraryAccess::CleanUpReadiness::updating:
        {
            std::lock_guard lock(stateMutex_);
            pendingRefCleanup_ = true;
        }
        // The timer holds only a weak pointer, so a waiting retry does not keep the playlist
        // alive. The retry starts from the top and waits again if the library is still updating.
        VeskKitCore::delay(cleanUpRetryDelaySeconds, [weak] {
            if (const auto self = weak.lock())
                self->cleanUpInvalidRefs();
        });
        return;
    case LibraryAccess::CleanUpReadiness::unavailable:
        // Every reference looks unresolvable to a library that cannot read; the next change of the
        // reference map asks again.
        return;
    case LibraryAccess::CleanUpReadiness::ready:
        break;
    }

    SongRefList refs;
    {
        std::lock_guard lock(stateMutex_);
        pendingRefCleanup_ = false;
        // One scan at a time: a request during a running scan ends here, with the pending flag
        // already cleared.
        if (isCleaningUpRefs_)
            return;
        isCleaningUpRefs_ = true;
        refs = songRefs_;
    }
    // The closure owns the manager and a copy of the list, so the scan needs neither the lock nor
    // the playlist, which may be destroyed meanwhile.
    SongRefManager::backgroundOperationQueue().async([weak, manager = refs_, refs = std::move(refs)] {
        SongRefList unresolved;
        // Without its references nothing resolves, and nothing is dropped.
        if (manager) {
            for (const auto& ref : refs) {
                if (!manager->song(*ref))
                    unresolved.push_back(ref);
            }
        }
        VeskKitCore::onMainQueue([weak, unresolved = std::move(unresolved)] {
            const auto self = weak.lock();
            if (!self)
                return;
            {
                std::lock_guard lock(self->stateMutex_);
                // Cleared before the removal and also when nothing was found; left set, it would
                // block later scans.
                self->isCleaningUpRefs_ = false;
            }
            if (!unresolved.empty())
                self->removeInvalidRefs(unresolved);
        });
    });
}

void ArchivablePlaylist::removeInvalidRefs(const SongRefList& candidates)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // The library may have become unable to read while the scan ran.
    const auto library = LibraryAccess::orNone(library_);
    const auto& manager = refs_;
    if (!manager || library->referenceCleanUpReadiness() != LibraryAccess::CleanUpReadiness::ready)
        return;
    // A song the library failed to read is not a deleted song.
    const std::uint64_t failuresBefore = library->readFailureCount();
    // Compares by address, so another reference with an equal key is left alone. candidates keeps
    // the objects alive, so the raw pointers stay valid.
    std::unordered_set<const SongRef*> invalid;
    for (const auto& ref : candidates) {
        if (!manager->song(*ref))
            invalid.insert(ref.get());
    }
    // One read failure during the lookups makes the misses doubtful, so then nothing is dropped.
    if (invalid.empty() || library->readFailureCount() != failuresBefore)
        return;
    // Locked only after the lookups; the list may have changed since the scan, so removal works on
    // what it holds now. With a, b, c stored and only b still unresolved, a and c stay in order.
    std::lock_guard lock(stateMutex_);
    const auto kept = std::remove_if(songRefs_.begin(), songRefs_.end(),
                                     [&](const SongRefPtr& ref) { return invalid.contains(ref.get()); });
    if (kept == songRefs_.end())
        return;
    songRefs_.erase(kept, songRefs_.end());
    // The new revision makes the cached songs stale and stops a resolution in progress from
    // storing its result.
    ++refsRevision_;
}

void ArchivablePlaylist::commitPlaylistsChange()
{
    const auto library = answeringLibrary();
    if (!library)
        return;
    // The announcement goes through the main queue and looks the library up again, since it may be
    // gone by the time this runs.
    VeskKitCore::onMainQueue([weak = library_] {
        if (const auto current = LibraryAccess::answering(weak))
            current->announcePlaylistsUpdated();
    });
    library->saveUserPlaylists();
}

} // namespace Tolva
