/*
 * Holds an album's own fields beside the song list kept by CollectionEntity, and answers how
 * albums are compared, hashed and sorted. The fields are read and written through readLocked() and
 * writeLocked(), one at a time, so two getter calls in a row are two separate reads and another
 * thread may write between them.
 */
#include "TolvaModel/Entities/Album.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/EntityRoles.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaModel/Library/EntityStrings.h"

#include "VeskKitCore/Defaults/Defaults.h"

namespace Tolva {

static_assert(AlbumSpec<Album>);
static_assert(TitledEntity<Album>);

using VeskKitCore::LocalizedPrefixes::strippingPrefix;

// Checks the range before the cast, so a stray number never becomes a Sorting: 4 is accepted,
// while -1 and 5 give nullopt. A sorting added to the enum needs this bound and allSortings()
// extended with it.
std::optional<Album::Sorting> Album::sortingFromRawValue(qint64 rawValue)
{
    if (rawValue < 0 || rawValue > 4)
        return std::nullopt;
    return Sorting(rawValue);
}

const std::vector<Album::Sorting>& Album::allSortings()
{
    static const std::vector<Sorting> all{Sorting::albumTitle, Sorting::artistName, Sorting::dateAdded,
                                          Sorting::releaseYear, Sorting::shuffle};
    return all;
}

// The base is initialised before the members, so it receives the title while that is still whole;
// only then is the title moved into title_. The artist is not set here and has to come through
// setArtist().
Album::Album(std::optional<QString> title, std::optional<QString> artistName, SongList songs, bool isCompilation,
             int totalTrackCount, std::optional<int> releaseYear)
    : CollectionEntity(title, std::move(songs)),
      title_(std::move(title)),
      artistName_(std::move(artistName)),
      isCompilation_(isCompilation),
      totalTrackCount_(totalTrackCount),
      releaseYear_(releaseYear)
{
}

std::optional<QString> Album::title() const { return readLocked(title_); }
void Album::setTitle(const std::optional<QString>& title) { writeLocked(title_, title); }
std::optional<QString> Album::artistName() const { return readLocked(artistName_); }
void Album::setArtistName(const std::optional<QString>& name) { writeLocked(artistName_, name); }
bool Album::isCompilation() const { return readLocked(isCompilation_); }
void Album::setCompilation(bool compilation) { writeLocked(isCompilation_, compilation); }
int Album::totalTrackCount() const { return readLocked(totalTrackCount_); }
void Album::setTotalTrackCount(int count) { writeLocked(totalTrackCount_, count); }
std::optional<int> Album::releaseYear() const { return readLocked(releaseYear_); }
void Album::setReleaseYear(std::optional<int> year) { writeLocked(releaseYear_, year); }
// The album does not keep its artist alive: lock() gives null once the artist is gone.
ArtistPtr Album::artist() const { return readLocked(artist_).lock(); }
void Album::setArtist(const ArtistPtr& artist) { writeLocked(artist_, artist); }

// Takes the date of the first song and does not search for the earliest, so the answer depends on
// the order of the songs. The local copy makes the empty test and front() see the same list.
std::optional<QDateTime> Album::dateAdded() const
{
    const SongList all = songs();
    if (all.empty())
        return std::nullopt;
    return all.front()->dateAdded();
}

// The class test must precede the cast. Title and artist name alone decide, so albums that differ
// in songs, year or compilation flag are still equal.
bool Album::isEqual(const MediaEntity* other) const
{
    if (!isSameClass(other))
        return false;
    const auto* album = static_cast<const Album*>(other);
    return title() == album->title() && artistName() == album->artistName();
}

// Uses the same two fields as isEqual(), so equal albums hash alike; change both together. As both
// fields can be set later, changing one while the album is a key in a hashed container would leave
// it in the wrong bucket.
std::size_t Album::hash() const
{
    return hashOptional(artistName(), hashOptional(title()));
}

QString Album::sortName() const
{
    return title().value_or(EntityStrings::unknownAlbum());
}

QString Album::stringForCollation() const
{
    // The setting is read at each call, so strings collated before it changed no longer match the
    // new order. Under artist sorting, a compilation without an artist name files under the
    // various artists text, and another such album under the unknown artist text.
    if (VeskKitCore::Defaults::integerFor(DefaultsKey::albumSortingInLibrary()) == qint64(Sorting::artistName)) {
        if (const auto artist = artistName())
            return strippingPrefix(*artist);
        return strippingPrefix(isCompilation() ? EntityStrings::variousArtists() : EntityStrings::unknownArtist());
    }
    return strippingPrefix(sortName());
}

} // namespace Tolva
