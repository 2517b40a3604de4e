/*
 * Keeps the album and artist listings up to date without reading them whole after each small
 * change. readAlbums and readArtists load rows, entities and a membership telling which songs hold
 * which name. The patch functions use that membership to find the groups a change touched, read
 * just those again and splice them into a copy of the held listing. Albums and artists share the
 * templates and differ in the fold, name and order functions they pass.
 */
#include "TolvaCore/Library/Reading/HeldListings.h"

#include "TolvaCore/Library/Entities/LibraryEntities.h"

#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "TolvaKernel/LibraryDatabase/ListingOrder.h"
#include "TolvaKernel/LibraryDatabase/UnicodeSQLFunctions.h"

#include <algorithm>
#include <numeric>

namespace Tolva::HeldListings {

namespace {

using SongNames = AlbumArtistGrouping::SongNames;

// An album's spellings fold to the title part of its key; an artist is its exact name.
QString albumFold(const QString& title) { return UnicodeSQLFunctions::lowercased(title); }
QString artistFold(const QString& name) { return name; }

// The rows (and their entities) kept, those `leaves` names dropped, and the fresh ones merged in at
// their places in the listing's order.
template <class Row, class Entity, class Leaves, class Order>
void splice(HeldListing<Row, Entity>& listing, Leaves leaves, std::vector<Row> fresh,
            std::vector<std::shared_ptr<Entity>> freshEntities, Order order)
{
    // Sorts indices rather than rows, so that each fresh row and its entity, held in separate
    // lists, move together. There must be one entity for each row.
    std::vector<std::size_t> freshOrder(fresh.size());
    std::iota(freshOrder.begin(), freshOrder.end(), std::size_t(0));
    std::sort(freshOrder.begin(), freshOrder.end(), [&](std::size_t a, std::size_t b) { return order(fresh[a], fresh[b]); });
    HeldListing<Row, Entity> merged;
    merged.rows.reserve(listing.rows.size() + fresh.size());
    merged.entities.reserve(listing.rows.size() + fresh.size());
    auto next = freshOrder.begin();
    const auto takeFreshBefore = [&](const Row* row) {
        // Takes fresh rows that come strictly before `row`, or all that remain when it is null.
        // Held rows 10, 30, 40 with 30 leaving and fresh 35, 20 merge to 10, 20, 35, 40. This
        // needs the held rows to be in `order` already.
        for (; next != freshOrder.end() && (!row || order(fresh[*next], *row)); ++next) {
            merged.rows.push_back(std::move(fresh[*next]));
            merged.entities.push_back(std::move(freshEntities[*next]));
        }
    };
    for (std::size_t index = 0; index < listing.rows.size(); ++index) {
        // Tested before the row is moved from. A group that was read again drops its old row here
        // and returns, if it still exists, among the fresh ones.
        if (leaves(listing.rows[index]))
            continue;
        takeFreshBefore(&listing.rows[index]);
        merged.rows.push_back(std::move(listing.rows[index]));
        merged.entities.push_back(std::move(listing.entities[index]));
    }
    takeFreshBefore(nullptr);
    listing.rows = std::move(merged.rows);
    listing.entities = std::move(merged.entities);
}

// Whether a patch is worth it: a change of many songs reads the listing whole for less.
bool patchable(const GroupMembership& membership, const QSet<QString>& changed)
{
    // At most one song in twenty may have changed: of 1000 songs, 50 are patched and 51 are not.
    // Below 20 songs, no change is patched.
    return std::size_t(changed.size()) * 20 <= membership.songCount();
}

std::vector<SongDigest> digests(const std::vector<QString>& identifiers)
{
    std::vector<SongDigest> songs;
    songs.reserve(identifiers.size());
    for (const QString& identifier : identifiers)
        songs.push_back(SongDigest::of(identifier));
    return songs;
}

// The listing once the changed songs moved: `readAfter` reads, from one snapshot, the songs' names now
// and the groups of the names it is handed; `nameOf` gives a song's name, `foldOfRow` the fold of a
// held row, `make` the entities of fresh rows.
template <class Row, class Entity, class ReadAfter, class NameOf, class FoldOfRow, class Make, class Order>
std::optional<HeldListing<Row, Entity>> patchedListing(const HeldListing<Row, Entity>& held, const QSet<QString>& changed,
                                                       ReadAfter readAfter, NameOf nameOf, FoldOfRow foldOfRow, Make make,
                                                       Order order)
{
    // Nothing changed, so the copy returned shares the held membership.
    if (changed.isEmpty())
        return held;
    if (!patchable(*held.membership, changed))
        return std::nullopt;
    const std::vector<QString> ids(changed.begin(), changed.end());
    // The held membership may be shared with other listings, so the songs move in a copy.
    auto membership = std::make_shared<GroupMembership>(*held.membership);
    QSet<QString> folds;
    // The names to read come from the membership, so a group is read with all its songs.
    std::vector<Row> fresh = readAfter(ids, [&](const std::vector<SongNames>& now) {
        std::vector<GroupMembership::NowNamed> named;
        named.reserve(now.size());
        for (const SongNames& song : now)
            named.emplace_back(SongDigest::of(song.id), nameOf(song));
        // All changed ids are passed, not only those in `now`: a deleted song has to leave its old
        // name although it joins no new one. This also fills `folds`, which the splice below
        // depends on.
        folds = membership->moveSongs(digests(ids), named);
        return membership->namesFolding(folds);
    });
    HeldListing<Row, Entity> patched = held;
    // The entities are made while `fresh` still holds its rows; the next statement moves them
    // away.
    auto freshEntities = make(fresh);
    // Every held row whose fold was touched leaves, even if its group lost no song, because the
    // fresh rows replace all groups of those folds.
    splice(patched, [&](const Row& row) { return folds.contains(foldOfRow(*membership, row)); }, std::move(fresh),
           std::move(freshEntities), order);
    // Moved only now, since the splice still reads folds through it.
    patched.membership = std::move(membership);
    return patched;
}

template <class Row, class Entity, class Read, class Make>
HeldListing<Row, Entity> readListing(Read read, Make make, GroupMembership::Fold fold)
{
    SongMembers members;
    HeldListing<Row, Entity> held;
    // The read fills `members` as it returns the rows, so it has to run before the membership is
    // built from them.
    held.rows = read(&members);
    held.entities = make(held.rows);
    held.membership = std::make_shared<const GroupMembership>(std::move(members), fold);
    return held;
}

} // namespace

HeldAlbums readAlbums(const LibraryDatabase& database, LibraryEntities& entities)
{
    return readListing<AlbumRow, Album>([&](SongMembers* members) { return database.grouping().allAlbumRows(members); },
                                        [&](const auto& rows) { return entities.albumsForRows(rows); }, albumFold);
}

HeldArtists readArtists(const LibraryDatabase& database, LibraryEntities& entities)
{
    return readListing<ArtistRow, Artist>([&](SongMembers* members) { return database.grouping().allArtistRows(members); },
                                          [&](const auto& rows) { return entities.artistsForRows(rows); }, artistFold);
}

// None means too many songs changed for a patch; `held` itself is left as it was in either case.
std::optional<HeldAlbums> patchedAlbums(const HeldAlbums& held, const QSet<QString>& changed,
                                        const LibraryDatabase& database, LibraryEntities& entities)
{
    return patchedListing(
        held, changed,
        [&](const auto& ids, const auto& titlesToRead) { return database.grouping().albumRowsAfter(ids, titlesToRead); },
        [](const SongNames& song) {
            // An empty title counts as no title, so such a song joins no album group.
            return song.albumTitle && !song.albumTitle->isEmpty() ? song.albumTitle : std::nullopt;
        },
        [](const GroupMembership& membership, const AlbumRow& row) { return membership.foldOf(row.title); },
        [&](const std::vector<AlbumRow>& rows) { return entities.albumsForRows(rows); }, ListingOrder::albumComesFirst);
}

// An artist is its own fold, so the row's name is compared directly, with no lookup in the
// membership.
std::optional<HeldArtists> patchedArtists(const HeldArtists& held, const QSet<QString>& changed,
                                          const LibraryDatabase& database, LibraryEntities& entities)
{
    return patchedListing(
        held, changed,
        [&](const auto& ids, const auto& namesToRead) { return database.grouping().artistRowsAfter(ids, namesToRead); },
        [](const SongNames& song) { return song.resolvedArtist; },
        [](const GroupMembership&, const ArtistRow& row) { return row.name; },
        [&](const std::vector<ArtistRow>& rows) { return entities.artistsForRows(rows); }, ListingOrder::artistComesFirst);
}

} // namespace Tolva::HeldListings
