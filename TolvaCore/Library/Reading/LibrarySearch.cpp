#include "TolvaCore/Library/Reading/LibrarySearch.h"

#include "TolvaCore/Foundation/CoreLabels.h"
#include "TolvaCore/Library/Reading/CanonicalText.h"
#include "TolvaCore/Library/Reading/LibraryLookups.h"
#include "TolvaCore/Library/Reading/LibraryReadCaches.h"
#include "TolvaCore/Library/Reading/LibraryPlaylists.h"
#include "TolvaCore/Library/Context/QueueOwnerRelease.h"
#include "TolvaCore/Library/Library.h"

#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaModel/Library/EntityStrings.h"
#include "TolvaModel/Library/SearchFolding.h"

#include "TolvaKernel/LibraryDatabase/RowCoding.h"
#include "TolvaKernel/LibraryDatabase/SongChangeStamp.h"
#include "TolvaKernel/LibraryDatabase/StoredGroupRows.h"
#include "TolvaKernel/LibraryDatabase/StoredSongURL.h"
#include "TolvaKernel/LibraryDatabase/UnicodeSQLFunctions.h"

#include "VeskKitCore/Dispatch/BackgroundRelease.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/StringUtilities.h"

#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>

namespace Tolva {

namespace {

// How long a background preparation waits for a list's build to end; a longer one is not waited out.
constexpr std::chrono::milliseconds largeBuildWait(2000);

// Reading the named rows one by one costs several times a row of the full read in table order.
bool isBeyondPatching(std::size_t named, std::size_t held, std::size_t minimumPatchBound)
{
    return named > std::max<std::size_t>(minimumPatchBound, held / 4);
}

// What follows a change on the thread that stored it, before that thread announces it: when the held
// title index cannot be patched with the changes since it was read (a change named no songs, or more
// than a patch reads), the search is prepared there (the index read again unless no song row changed,
// the album and artist names folded), so that no keystroke after the change reads every title or name.
// The main thread never reads every title: there the background preparation is queued instead (a
// testing library leaves it to the next search). With no index held yet the first search reads one.
struct StoredChangeFollower {
    LibraryContext& context;
    std::size_t minimumPatchBound;
    std::mutex& heldMutex;
    const std::shared_ptr<const SongTitleIndex>& held; // under heldMutex
    std::function<void()> prepare;
    std::function<void()> schedule;

    void operator()() const
    {
        const auto library = context.weakLibrary().lock();
        if (!library || context.isAwaitingRestoreRestart())
            return;
        std::shared_ptr<const SongTitleIndex> index;
        {
            std::lock_guard lock(heldMutex);
            index = held;
        }
        if (!index)
            return;
        const auto since = context.entityCache().changesSince(index->version());
        if (since && !isBeyondPatching(std::size_t(since->songIDs.size()), index->size(), minimumPatchBound))
            return;
        if (VeskKitCore::isMainThread())
            schedule();
        else
            prepare();
    }
};

} // namespace

LibrarySearch::LibrarySearch(LibraryContext& context, LibraryLookups& lookups, LibraryReadCaches& caches, LibraryPlaylists& playlists)
    : context_(context), lookups_(lookups), caches_(caches), playlists_(playlists),
      preparationQueue_(CoreLabels::queueLabel(QStringLiteral(".library.searchPreparation")))
{
    // Followed from the start; the launch adds the background preparation after every change.
    context_.entityCache().setVersionObserver(StoredChangeFollower{
        context_, minimumPatchBound, titleIndexMutex_, titleIndex_, [this] { prepareSearch(); },
        [this] { scheduleSearchPreparation(); }});
}

namespace {

PlaylistList playlistsNamedLike(const PlaylistList& playlists, const QString& query)
{
    PlaylistList found;
    if (query.isEmpty())
        return found;
    for (const PlaylistPtr& playlist : playlists) {
        if (playlist->name().value_or(QString()).contains(query, Qt::CaseInsensitive))
            found.push_back(playlist);
    }
    return found;
}

template <class Entity>
LibrarySearch::SearchResult withSongs(const std::shared_ptr<Entity>& entity)
{
    return {entity, entity->songs()};
}

} // namespace

// MARK: Exact lookups

AlbumPtr LibrarySearch::album(const QString& title, const std::optional<QString>& artistName)
{
    const bool anyArtist = !artistName || VeskKitCore::isBlank(*artistName);
    for (const AlbumPtr& album : caches_.cachedDatabaseAlbums()) {
        const auto albumTitle = album->title();
        if (!albumTitle || !canonicallyEqual(*albumTitle, title))
            continue;
        if (anyArtist)
            return album;
        const auto albumArtist = album->artistName();
        if (albumArtist && canonicallyEqual(*albumArtist, *artistName))
            return album;
    }
    return nullptr;
}

ArtistPtr LibrarySearch::artistNamed(const QString& name)
{
    for (const ArtistPtr& artist : caches_.cachedDatabaseArtists()) {
        const auto artistName = artist->name();
        if (artistName && canonicallyEqual(*artistName, name))
            return artist;
    }
    return nullptr;
}

// MARK: In-memory searches

template <class Entity>
LibrarySearch::FoldedSlot<Entity> LibrarySearch::currentFoldedNames(FoldedSlot<Entity>& slot)
{
    const auto current = [&]() -> FoldedSlot<Entity> {
        std::lock_guard lock(foldedMutex_);
        return slot && slot->version == context_.entityCache().version() ? slot : nullptr;
    };
    if (auto names = current())
        return names;
    // Bringing the title index up to date carries the names over when the change left them alone.
    currentTitleIndex();
    return current();
}

template <class Entity, class List, class Name>
LibrarySearch::FoldedSlot<Entity> LibrarySearch::foldedNames(FoldedSlot<Entity>& slot, List list, Name name)
{
    if (auto names = currentFoldedNames<Entity>(slot))
        return names;
    const std::uint64_t version = context_.entityCache().version();
    FoldedSlot<Entity> previous;
    {
        std::lock_guard lock(foldedMutex_);
        previous = slot;
    }
    auto built = std::make_shared<FoldedNames<Entity>>();
    built->version = version;
    built->entities = list();
    // A list patched after a change keeps most of its entities: their folds are taken over while their
    // names stay, so only the names the change brought are folded.
    QHash<const Entity*, qsizetype> held;
    if (previous) {
        held.reserve(qsizetype(previous->entities.size()));
        for (std::size_t index = 0; index < previous->entities.size(); ++index)
            held.insert(previous->entities[index].get(), qsizetype(index));
    }
    built->names.reserve(static_cast<qsizetype>(built->entities.size()));
    built->foldedNames.reserve(static_cast<qsizetype>(built->entities.size()));
    for (const auto& entity : built->entities) {
        QString text = name(*entity).value_or(QString());
        const auto at = held.constFind(entity.get());
        const bool kept = at != held.cend() && previous->names[*at] == text;
        built->foldedNames << (kept ? previous->foldedNames[*at] : foldedForSearch(text));
        built->names << std::move(text);
    }
    // An empty list may stand for a read that failed; it is cheap to fold again, so it is not kept.
    if (!built->entities.empty()) {
        std::lock_guard lock(foldedMutex_);
        slot = built;
    }
    return built;
}

template <class Entity, class Result, class List, class Name, class Matching>
Result LibrarySearch::searchFolded(FoldedSlot<Entity>& slot, const QString& query, List list, Name name, Matching matching)
{
    std::vector<std::shared_ptr<Entity>> found;
    const QString foldedQuery = foldedForSearch(query);
    if (foldedQuery.isEmpty() || context_.isAwaitingRestoreRestart())
        return Result(std::move(found));
    auto names = currentFoldedNames<Entity>(slot);
    // Until the preparation has made the whole list, the copy of the stored rows a launch before kept
    // answers (a testing library's search too), else the database finds the matching names alone,
    // which costs a fraction of making the list beside the preparation.
    if (!names && (preparesInBackground() || savedGroupNames())) {
        groupListsDeferred_.store(false);
        scheduleSearchPreparation();
        return matching(foldedQuery);
    }
    if (!names)
        names = foldedNames<Entity>(slot, list, name);
    for (qsizetype index = 0; index < names->foldedNames.size(); ++index) {
        if (names->foldedNames[index].contains(foldedQuery))
            found.push_back(names->entities[static_cast<std::size_t>(index)]);
    }
    return Result(std::move(found));
}

namespace {

std::optional<QString> albumName(const Album& album) { return album.title(); }
std::optional<QString> artistName(const Artist& artist) { return artist.name(); }

} // namespace

namespace {

// The albums a search found in the saved copy, as places in it; an album is made when its page is read.
class SavedAlbumsFound final : public FoundAlbums::Rows {
public:
    using Maker = std::function<AlbumList(const std::vector<StoredGroupRows::StoredAlbum>&)>;
    SavedAlbumsFound(std::shared_ptr<const SavedGroupNames> saved, std::vector<SavedGroupNames::AlbumAt> found,
                     std::optional<QString> musicFolder, Maker maker)
        : saved_(std::move(saved)), found_(std::move(found)), musicFolder_(std::move(musicFolder)), maker_(std::move(maker))
    {
    }
    std::size_t size() const override { return found_.size(); }
    FoundAlbums::Summary summaryAt(std::size_t position) const override
    {
        const SavedGroupNames::AlbumAt at = found_[position];
        return {saved_->albumTitleAt(at).toString(), saved_->albumArtistAt(at).toString(), saved_->albumIsCompilationAt(at)};
    }
    AlbumList make(const std::vector<std::uint32_t>& positions) const override
    {
        std::vector<StoredGroupRows::StoredAlbum> rows;
        rows.reserve(positions.size());
        for (const std::uint32_t position : positions)
            rows.push_back(saved_->storedAlbumAt(found_[position], musicFolder_));
        AlbumList albums = maker_(rows);
        albums.resize(positions.size());
        return albums;
    }
    // The copy is used only while its key says it answers for the songs: an album's artist is an album
    // artist of its songs.
    bool namesArtists() const override { return true; }

private:
    const std::shared_ptr<const SavedGroupNames> saved_;
    const std::vector<SavedGroupNames::AlbumAt> found_;
    const std::optional<QString> musicFolder_;
    const Maker maker_;
};

} // namespace

AlbumList LibrarySearch::searchAlbums(const QString& query)
{
    return findAlbums(query).all();
}

FoundAlbums LibrarySearch::findAlbums(const QString& query)
{
    return searchFolded<Album, FoundAlbums>(
        foldedAlbums_, query, [this] { return caches_.cachedDatabaseAlbums(); }, albumName, [this](const QString& folded) {
            if (auto saved = savedGroupNames()) {
                auto found = saved->albumsAtContaining(folded);
                // The lookups belong to the library: while it lives, so do they.
                auto maker = [weak = context_.weakLibrary(), &lookups = lookups_](const std::vector<StoredGroupRows::StoredAlbum>& rows) {
                    AlbumList albums;
                    withLiving(weak, [&](Library&) { albums = lookups.albumsOfStoredRows(rows); });
                    return albums;
                };
                return FoundAlbums(std::make_shared<const SavedAlbumsFound>(std::move(saved), std::move(found),
                                                                            StoredSongURL::musicFolderPath(), std::move(maker)));
            }
            if (auto stored = lookups_.storedAlbumsContaining(folded))
                return FoundAlbums(std::move(*stored));
            const auto names = currentGroupNames();
            return FoundAlbums(names ? lookups_.albumsWithTitles(names->albumTitlesContaining(folded)) : AlbumList());
        });
}

ArtistList LibrarySearch::searchArtists(const QString& query)
{
    return searchFolded<Artist, ArtistList>(foldedArtists_, query, [this] { return caches_.cachedDatabaseArtists(); }, artistName,
                                [this](const QString& folded) {
                                    if (const auto saved = savedGroupNames())
                                        return lookups_.artistsOfStoredNames(saved->artistNamesContaining(folded));
                                    if (auto stored = lookups_.storedArtistsContaining(folded))
                                        return std::move(*stored);
                                    const auto names = currentGroupNames();
                                    return names ? lookups_.artistsNamed(names->artistNamesContaining(folded)) : ArtistList();
                                });
}

std::shared_ptr<const GroupNames> LibrarySearch::currentGroupNames()
{
    // Stamped with the version read before the names, as the title index is.
    const std::uint64_t version = context_.entityCache().version();
    {
        std::lock_guard lock(foldedMutex_);
        if (groupNames_ && groupNamesVersion_ == version)
            return groupNames_;
    }
    auto names = context_.answering(
        QStringLiteral("groupNames failed: "), std::shared_ptr<const GroupNames>(), [](const LibraryDatabase& database) {
            return database.read("groupNames",
                                 [](SQLite::Database& db) { return std::make_shared<const GroupNames>(GroupNames::read(db)); });
        });
    std::lock_guard lock(foldedMutex_);
    if (names && (!groupNames_ || groupNamesVersion_ < version)) {
        groupNames_ = names;
        groupNamesVersion_ = version;
    }
    return names;
}

PlaylistList LibrarySearch::searchPlaylists(const QString& query)
{
    return playlistsNamedLike(playlists_.allPlaylists(), query);
}

PlaylistList LibrarySearch::searchGenres(const QString& query)
{
    return playlistsNamedLike(caches_.cachedGenres(), query);
}

// MARK: Song search

namespace {

// The songs a search of a title index found, as positions in that index, which they keep. The
// identifiers of a loaded copy are checked as they are first read: where they prove damaged, the songs
// found are taken from `fallback` (the database's search, which answers in the same order) instead.
class IndexHits final : public FoundSongs::Identifiers {
public:
    using Fallback = std::function<std::vector<QString>()>;
    IndexHits(std::shared_ptr<const SongTitleIndex> index, std::vector<std::uint32_t> positions, Fallback fallback)
        : index_(std::move(index)), positions_(std::move(positions)), fallback_(std::move(fallback))
    {
    }
    std::size_t size() const override { return positions_.size(); }
    QString at(std::size_t position) const override
    {
        if (auto identifier = index_->identifierAt(positions_[position]))
            return *identifier;
        std::call_once(fallbackRead_, [this] { fallbackFound_ = fallback_(); });
        // A song the database no longer finds is left out, as one deleted since.
        return position < fallbackFound_.size() ? fallbackFound_[position] : QString();
    }
    std::optional<FoundSongs::Rows> rows() const override
    {
        auto rowids = index_->rowidsAt(positions_);
        if (!rowids)
            return std::nullopt;
        return FoundSongs::Rows{index_->version(), std::move(*rowids)};
    }

private:
    const std::shared_ptr<const SongTitleIndex> index_;
    const std::vector<std::uint32_t> positions_;
    const Fallback fallback_;
    mutable std::once_flag fallbackRead_;
    mutable std::vector<QString> fallbackFound_;
};

} // namespace

FoundSongs::Materializer LibrarySearch::materializer()
{
    return [weak = context_.weakLibrary(), &lookups = lookups_](const std::vector<QString>& page) {
        SongList songs;
        // The lookups belong to the library: while it lives, so do they.
        withLiving(weak, [&](Library&) { songs = lookups.songsForIds(page); });
        return songs;
    };
}

FoundSongs LibrarySearch::searchSongs(const QString& query)
{
    return searchSongRecords(query, std::nullopt, std::nullopt);
}

FoundSongs LibrarySearch::searchSongRecords(const QString& query, const std::optional<QString>& albumTitle,
                                            const std::optional<QString>& artistName)
{
    const auto given = [](const std::optional<QString>& text) { return text && !text->isEmpty(); };
    if (query.isEmpty() && !given(albumTitle) && !given(artistName))
        return {};
    if (!given(albumTitle) && !given(artistName) && !context_.isAwaitingRestoreRestart()) {
        if (auto index = currentTitleIndex()) {
            if (auto positions = index->positionsContaining(UnicodeSQLFunctions::searchable(query))) {
                auto fallback = [weak = context_.weakLibrary(), this, index, query] {
                    std::vector<QString> found;
                    // The search belongs to the library: while it lives, so does it.
                    withLiving(weak, [&](Library&) {
                        dropDamagedTitleIndex(index);
                        found = databaseSongIds(query, std::nullopt, std::nullopt);
                    });
                    return found;
                };
                return FoundSongs(std::make_shared<const IndexHits>(std::move(index), std::move(*positions), std::move(fallback)),
                                  materializer());
            }
            dropDamagedTitleIndex(index);
        }
        scheduleSearchPreparation();
    }
    return FoundSongs(databaseSongIds(query, albumTitle, artistName), materializer());
}

std::vector<QString> LibrarySearch::databaseSongIds(const QString& query, const std::optional<QString>& albumTitle,
                                                    const std::optional<QString>& artistName)
{
    return context_.answering(QStringLiteral("searchSongRecords SQL failed: "), std::vector<QString>(),
                              [&](const LibraryDatabase& database) {
                                  return database.lookups().songIdsMatchingAlbum(
                                      query, SongLookupQueries::SearchMatchMode::substring, albumTitle, artistName);
                              });
}

void LibrarySearch::dropDamagedTitleIndex(const std::shared_ptr<const SongTitleIndex>& damaged)
{
    {
        std::lock_guard lock(titleIndexMutex_);
        if (titleIndex_ != damaged)
            return;
        titleIndex_.reset();
        titleIndexStamp_.clear();
    }
    // The next preparation reads every song and writes the copy again.
    context_.warningLog(QStringLiteral("Song search index copy damaged: the database answers until it is read again"));
}

std::shared_ptr<const SongTitleIndex> LibrarySearch::currentTitleIndex()
{
    std::shared_ptr<const SongTitleIndex> held;
    {
        std::lock_guard lock(titleIndexMutex_);
        held = titleIndex_;
    }
    if (!held)
        held = savedTitleIndex();
    if (!held)
        return nullptr;
    const auto since = context_.entityCache().changesSince(held->version());
    if (!since)
        return withUnchangedSongs(held);
    if (since->version == held->version())
        return held;
    if (isBeyondPatching(std::size_t(since->songIDs.size()), held->size(), minimumPatchBound))
        return nullptr;
    return patchedTitleIndex(held, *since);
}

std::shared_ptr<const SongTitleIndex> LibrarySearch::patchedTitleIndex(const std::shared_ptr<const SongTitleIndex>& held,
                                                                       const LibraryEntityCache::ChangesSince& since)
{
    std::vector<SongTitleIndex::Entry> rows;
    if (!since.songIDs.isEmpty()) {
        try {
            const auto database = context_.requireDatabase("patchSearch");
            rows = database->read("patchSearch",
                                  [&](SQLite::Database& db) { return SongTitleIndex::readSongs(db, since.songIDs); });
        } catch (const std::exception& error) {
            context_.warningLog(QStringLiteral("Song search index patch failed: ") + QString::fromUtf8(error.what()));
            return nullptr;
        }
    }
    auto patch = held->patched(since.version, since.songIDs, std::move(rows));
    if (!patch.index) {
        dropDamagedTitleIndex(held);
        return nullptr;
    }
    if (patch.groupingsKept) {
        carryFoldedNames(foldedAlbums_, held->version(), since.version);
        carryFoldedNames(foldedArtists_, held->version(), since.version);
        std::lock_guard lock(foldedMutex_);
        if (groupNames_ && groupNamesVersion_ == held->version())
            groupNamesVersion_ = since.version;
    }
    // A patched index was read under no stamp: it is never taken for the saved copy's.
    holdTitleIndex(patch.index, since.version, QByteArray());
    return patch.index;
}

std::shared_ptr<const SongTitleIndex> LibrarySearch::holdTitleIndex(std::shared_ptr<const SongTitleIndex> index,
                                                                    std::uint64_t version, QByteArray stamp)
{
    std::lock_guard lock(titleIndexMutex_);
    if (!titleIndex_ || titleIndex_->version() < version) {
        titleIndex_ = std::move(index);
        titleIndexStamp_ = std::move(stamp);
    }
    return titleIndex_;
}

std::shared_ptr<const SongTitleIndex> LibrarySearch::withUnchangedSongs(const std::shared_ptr<const SongTitleIndex>& held)
{
    QByteArray heldStamp;
    {
        std::lock_guard lock(titleIndexMutex_);
        if (titleIndex_ != held || titleIndexStamp_.isEmpty())
            return nullptr;
        heldStamp = titleIndexStamp_;
    }
    // The version before the stamp, as a read of the rows would take it.
    const std::uint64_t version = context_.entityCache().version();
    const auto stamp = context_.answering(QStringLiteral("songChangeStamp failed: "), QByteArray(),
                                          [](const LibraryDatabase& database) {
                                              return database.read("songChangeStamp", [](SQLite::Database& db) {
                                                  return SongChangeStamp::read(db);
                                              });
                                          });
    if (stamp.isEmpty() || stamp != heldStamp)
        return nullptr;
    auto index = held->atVersion(version);
    std::lock_guard lock(titleIndexMutex_);
    if (titleIndex_ == held) {
        titleIndex_ = index;
        return index;
    }
    return nullptr;
}

bool LibrarySearch::groupingsUnchangedSince(std::uint64_t version)
{
    if (context_.isAwaitingRestoreRestart())
        return false;
    const auto index = currentTitleIndex();
    return index && index->groupingsSince() <= version && version <= index->version();
}

template <class Entity>
void LibrarySearch::carryFoldedNames(FoldedSlot<Entity>& slot, std::uint64_t from, std::uint64_t to)
{
    std::lock_guard lock(foldedMutex_);
    if (!slot || slot->version != from)
        return;
    auto carried = std::make_shared<FoldedNames<Entity>>(*slot);
    carried->version = to;
    slot = std::move(carried);
}

bool LibrarySearch::preparesInBackground() const
{
    // A testing library prepares only when asked, so no work of its own runs behind a test.
    return !context_.isInTestingMode();
}

void LibrarySearch::scheduleSearchPreparation()
{
    if (preparesInBackground())
        prepareInBackground();
}

void LibrarySearch::prepareInBackground()
{
    // One preparation waiting is enough: it builds for the version current when it runs.
    if (titleIndexScheduled_.exchange(true))
        return;
    preparationQueue_.async(context_.whileAlive([this] {
        // It reads every title: beside a list's build the two would take turns at the allocator.
        VeskKitCore::LargeBuild::waitUntilNoneRuns(largeBuildWait);
        titleIndexScheduled_.store(false);
        prepareSearch();
    }));
}

void LibrarySearch::prepareAfterLaunch()
{
    groupListsDeferred_.store(true);
    prepareInBackground();
}

void LibrarySearch::prepareAfterEveryChange()
{
    context_.entityCache().setVersionObserver(
        context_.whileAlive([this, follow = StoredChangeFollower{context_, minimumPatchBound, titleIndexMutex_, titleIndex_,
                                                                 [this] { prepareSearch(); },
                                                                 [this] { scheduleSearchPreparation(); }}] {
            follow();
            prepareInBackground();
        }));
}

void LibrarySearch::loadSavedCopyInBackground()
{
    preparationQueue_.async(context_.whileAlive([this] {
        std::shared_ptr<const SongTitleIndex> held;
        {
            std::lock_guard lock(titleIndexMutex_);
            held = titleIndex_;
        }
        savedGroupNames();
        if (!held) {
            checkWhole(savedTitleIndex());
            return;
        }
        // Mapped at the opening, before the announcements that follow it: brought up to them now, while
        // no song is written yet, a later write is patched into it rather than reading every song again.
        std::shared_ptr<const SongTitleIndex> current = held;
        if (!context_.entityCache().changesSince(held->version()))
            if (auto brought = withUnchangedSongs(held))
                current = std::move(brought);
        // The index held from now on: a damaged one is dropped only while it is the one held.
        checkWhole(current);
    }));
}

void LibrarySearch::checkWhole(const std::shared_ptr<const SongTitleIndex>& loaded)
{
    // A loaded copy is checked where a search first reads it: at a million songs a first keystroke
    // would check some hundred megabytes. Checked here, after the opening, it finds it done.
    if (loaded && !loaded->isWhole())
        dropDamagedTitleIndex(loaded);
}

void LibrarySearch::waitForPreparation()
{
    // The preparation reads through the database queue: waiting for it from there would never end.
    TOLVA_ASSERT_NOT_ON(context_.databaseQueue());
    preparationQueue_.drain();
}

void LibrarySearch::prepareSearch()
{
    if (context_.isAwaitingRestoreRestart())
        return;
    // The index first: patching it may carry the folded names over.
    if (!currentTitleIndex())
        rebuildTitleIndex();
    // The lists answer from now on; the names waited for them alone.
    bool listsAnswer = false;
    if (!groupListsDeferred_.load() || !savedGroupNames()) {
        const auto albums = foldedNames<Album>(foldedAlbums_, [this] { return caches_.cachedDatabaseAlbums(); }, albumName);
        const auto artists = foldedNames<Artist>(foldedArtists_, [this] { return caches_.cachedDatabaseArtists(); }, artistName);
        std::lock_guard lock(foldedMutex_);
        listsAnswer = foldedAlbums_ == albums && foldedArtists_ == artists;
        if (listsAnswer)
            groupNames_.reset();
    }
    // Once a launch, after the lists, so that the first keystrokes wait for neither: the stored rows
    // (and the copy of them saved from here) answer the searches of the next launch made before its
    // lists, and bringing them up to date means grouping every song again (every one after an
    // upgrade), which a preparation after each write of an import must not repeat. Changes made since
    // are refreshed by the next launch.
    if (!storedGroupsRefreshed_.exchange(true)) {
        refreshStoredGroups();
        saveGroupNames();
    }
    if (listsAnswer) {
        std::lock_guard lock(savedGroupsMutex_);
        savedGroups_.reset();
    }
}

namespace {

// The stored album and artist rows written to the saved copy at a time.
constexpr std::size_t savedGroupSlice = 4096;

// What the stored album and artist rows answer for, besides the songs: the various-artists text.
QByteArray savedGroupsKey(SQLite::Database& db)
{
    return SongChangeStamp::read(db) + '\n' + EntityStrings::variousArtists().toUtf8();
}

QString savedGroupNamesPath(const LibraryDatabase& database)
{
    const auto& location = database.location();
    return location.isInMemory() ? QString() : location.path() + QStringLiteral(".groups");
}

// The database a saved copy is read with, or why it could not be opened (thrown by take()).
struct OpenedDatabase {
    std::shared_ptr<LibraryDatabase> database;
    std::string failure;
    std::shared_ptr<LibraryDatabase> take() const
    {
        if (!database)
            throw std::runtime_error(failure);
        return database;
    }
};

// Opening waits for the database queue, where a preparation that follows a write may be asking for a
// saved copy too: the database is opened before a copy's lock is taken, never under it.
OpenedDatabase openedForSavedCopy(const LibraryContext& context, const char* operation)
{
    try {
        return {context.requireDatabase(operation), {}};
    } catch (const std::exception& error) {
        return {nullptr, error.what()};
    }
}

} // namespace

std::shared_ptr<const SavedGroupNames> LibrarySearch::savedGroupNames()
{
    const OpenedDatabase opened = openedForSavedCopy(context_, "loadSavedGroups");
    // The first to ask maps the copy; one asking meanwhile waits for it rather than reading the rows.
    std::lock_guard lock(savedGroupsMutex_);
    // The version before the key, as a read of the rows would take it.
    const std::uint64_t version = context_.entityCache().version();
    if (savedGroupsTried_ && (!savedGroups_ || savedGroupsVersion_ == version))
        return savedGroups_;
    try {
        const auto database = opened.take();
        const QString path = savedGroupNamesPath(*database);
        const QByteArray key =
            path.isEmpty() ? QByteArray() : database->read("loadSavedGroups", [](SQLite::Database& db) { return savedGroupsKey(db); });
        if (!savedGroupsTried_ && !path.isEmpty()) {
            savedGroups_ = SavedGroupNames::load(path, key);
            savedGroupsKey_ = key;
        } else if (key != savedGroupsKey_) {
            savedGroups_.reset();
        }
        savedGroupsVersion_ = version;
    } catch (const std::exception& error) {
        context_.warningLog(QStringLiteral("Saved album and artist names unreadable: ") + QString::fromUtf8(error.what()));
        savedGroups_.reset();
    }
    savedGroupsTried_ = true;
    return savedGroups_;
}

void LibrarySearch::saveGroupNames()
{
    if (savedGroupNames())
        return;
    try {
        const auto database = context_.requireDatabase("saveGroups");
        const QString path = savedGroupNamesPath(*database);
        if (path.isEmpty())
            return;
        // Written a slice at a time as the rows are read: a large library's rows are never all held.
        database->read("saveGroups", [&](SQLite::Database& db) {
            SavedGroupNames::Writer writer(path, savedGroupsKey(db));
            // Rows awaiting a refresh are not kept: the next launch searches the database.
            if (StoredGroupRows::readAnsweringRows(db, savedGroupSlice,
                                                   [&](const StoredGroupRows::Answering& slice) { writer.add(slice); }))
                writer.commit();
        });
    } catch (const std::exception& error) {
        context_.warningLog(QStringLiteral("Saving the album and artist names failed: ") + QString::fromUtf8(error.what()));
    }
}

void LibrarySearch::refreshStoredGroups()
{
    // The rows of the changed groups stay unanswered after a failure: a search reads their songs instead.
    const auto failed = [this](const std::exception& error) {
        context_.warningLog(QStringLiteral("Stored album and artist rows refresh failed: ") +
                            QString::fromUtf8(error.what()));
    };
    // The songs are grouped on a reader, beside any write; only storing the rows takes the writer.
    try {
        const auto database = context_.requireDatabase("refreshStoredGroups");
        const auto refresh = database->read("refreshStoredGroups", [](SQLite::Database& db) {
            return StoredGroupRows::hasChanges(db) ? std::optional(StoredGroupRows::Refresh::read(db)) : std::nullopt;
        });
        if (!refresh)
            return;
        // A slice per write, each its own turn of the database queue: the writes of the library go on
        // between them, and the log is checkpointed instead of growing by every row of a large library.
        std::optional<std::size_t> next = 0;
        while (next && !context_.isAwaitingRestoreRestart()) {
            const bool stored = context_.databaseQueue().sync([&] {
                try {
                    database->write("refreshStoredGroups",
                                    [&](SQLite::Database& db) { next = refresh->storeSlice(db, *next, storedGroupSlice); });
                    return true;
                } catch (const std::exception& error) {
                    failed(error);
                    return false;
                }
            });
            if (!stored)
                return;
        }
    } catch (const std::exception& error) {
        failed(error);
    }
}

void LibrarySearch::rebuildTitleIndex()
{
    // Stamped with the version read before the rows: a change meanwhile leaves an index the next
    // search finds stale.
    const std::uint64_t version = context_.entityCache().version();
    try {
        const auto database = context_.requireDatabase("prepareSearch");
        // The stamp before the rows: a write between them leaves a copy no later stamp equals.
        QByteArray stamp;
        auto index = database->read("prepareSearch", [&](SQLite::Database& db) {
            stamp = SongChangeStamp::read(db);
            return SongTitleIndex::read(db, version);
        });
        holdTitleIndex(index, version, stamp);
        if (const QString path = savedTitleIndexPath(*database); !path.isEmpty())
            index->save(path, stamp);
    } catch (const std::exception& error) {
        // The database search stays in use, and the next launch reads every song again.
        context_.warningLog(QStringLiteral("Song search index failed: ") + QString::fromUtf8(error.what()));
    }
}

QString LibrarySearch::savedTitleIndexPath(const LibraryDatabase& database)
{
    const auto& location = database.location();
    return location.isInMemory() ? QString() : location.path() + QStringLiteral(".titles");
}

std::shared_ptr<const SongTitleIndex> LibrarySearch::savedTitleIndex()
{
    // The first to ask maps the copy; a search asking meanwhile waits for it rather than reading every
    // song's title from the database, and then takes what it mapped (a preparation waiting so would
    // otherwise read every song again).
    const OpenedDatabase opened = openedForSavedCopy(context_, "loadSearch");
    std::lock_guard savedLock(savedTitleIndexMutex_);
    if (savedTitleIndexTried_) {
        std::lock_guard lock(titleIndexMutex_);
        return titleIndex_;
    }
    savedTitleIndexTried_ = true;
    // The version before the stamp, as a read of the rows would take it.
    const std::uint64_t version = context_.entityCache().version();
    try {
        const auto database = opened.take();
        const QString path = savedTitleIndexPath(*database);
        if (path.isEmpty())
            return nullptr;
        const QByteArray stamp = database->read("loadSearch", [](SQLite::Database& db) { return SongChangeStamp::read(db); });
        auto index = SongTitleIndex::load(path, stamp, version);
        if (!index)
            return nullptr;
        return holdTitleIndex(std::move(index), version, stamp);
    } catch (const std::exception& error) {
        context_.warningLog(QStringLiteral("Song search index copy unreadable: ") + QString::fromUtf8(error.what()));
        return nullptr;
    }
}

LibrarySearch::SearchResult LibrarySearch::search(const QString& query)
{
    if (const ArtistList artists = searchArtists(query); !artists.empty())
        return withSongs(artists.front());
    if (const AlbumList albums = searchAlbums(query); !albums.empty())
        return withSongs(albums.front());
    if (const PlaylistList playlists = searchPlaylists(query); !playlists.empty())
        return withSongs(playlists.front());
    // The pick hands the songs on whole (an intent plays them).
    if (SongList songs = searchSongs(query).all(); !songs.empty())
        return {nullptr, std::move(songs)};
    return {nullptr, std::nullopt};
}

// MARK: Songs by file

SongPtr LibrarySearch::songWithAssetURL(const QUrl& url)
{
    if (SongPtr indexed = caches_.assetURLIndex(url))
        return indexed;
    for (const SongPtr& song : lookups_.cachedDatabaseSongs(false)) {
        if (song->assetUrl() == url)
            return song;
    }
    return nullptr;
}

SongPtr LibrarySearch::songWithPathContaining(const QString& text)
{
    // An empty fragment is in every path; it names no song.
    if (text.isEmpty())
        return nullptr;
    for (const SongPtr& song : lookups_.cachedDatabaseSongs(false)) {
        if (song->assetUrl().path().contains(text, Qt::CaseSensitive))
            return song;
    }
    return nullptr;
}

} // namespace Tolva
