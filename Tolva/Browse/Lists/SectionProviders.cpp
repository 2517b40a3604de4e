/*
 * Supplies the titles, count texts and row texts of the library's sections on top of
 * LibraryTableDataProvider, which reaches them through its virtual methods. Texts that are costly
 * to make are prepared in load() and travel with the content: by name for artists, by entity for
 * playlists and the other collections. makeTexts() covers rows without prepared texts.
 * PlaylistCreatingDataProvider adds a row with no entity behind it, so its overrides have to agree
 * on where that row is.
 */
#include "Tolva/Browse/Lists/SectionProviders.h"

#include "TolvaUI/Text/DisplayUtilities.h"

#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaModel/Entities/SongCollection.h"
#include "TolvaModel/Library/EntityStrings.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

namespace Tolva {

namespace {

QString library(const char* key)
{
    return VeskKitCore::localizedString(QString::fromLatin1(key), QStringLiteral("Library"));
}

// A text unless it is blank.
std::optional<QString> nonBlank(const std::optional<QString>& text)
{
    // Text made of white space alone counts as missing, so the callers' value_or() fallbacks apply
    // to it too.
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

// A count below 1 gives the text of `emptyKey` without a number. Otherwise the number comes first,
// ungrouped, then the localized word: `one` for exactly 1, `many` from 2 on.
QString plainCountText(long long count, const QString& emptyKey, const QString& one, const QString& many)
{
    if (count < 1)
        return VeskKitCore::localizedString(emptyKey, QStringLiteral("Library"));
    return QString::number(count) + QLatin1Char(' ') + VeskKitCore::localizedString(count == 1 ? one : many, QStringLiteral("Library"));
}

QString songSubtitle(const Song& song, bool hidesArtistName)
{
    const QString album = nonBlank(song.albumTitle()).value_or(EntityStrings::unknownAlbum());
    if (hidesArtistName)
        return album;
    // The album's artist comes first, then the song's, then the unknown text. With a blank album
    // artist, the artist "Ann" and the album "Blue", the row reads "Ann — Blue".
    const QString artist = nonBlank(song.albumArtistName()).value_or(nonBlank(song.artistName()).value_or(EntityStrings::unknownArtist()));
    return artist + QStringLiteral(" \u2014 ") + album;
}

QString SongsTableDataProvider::title() const
{
    return library("Songs");
}

QString SongsTableDataProvider::countText() const
{
    return DisplayUtilities::songsString(itemCount());
}

ProviderRowTexts SongsTableDataProvider::makeTexts(const MediaEntity& entity) const
{
    const auto* song = dynamic_cast<const Song*>(&entity);
    // An entity of another kind still gets a row, with the base's name and no subtitle.
    if (!song)
        return LibraryTableDataProvider::makeTexts(entity);
    return {song->title().value_or(QString()), songSubtitle(*song, false)};
}

QString AlbumsTableDataProvider::title() const
{
    return library("Albums");
}

QString AlbumsTableDataProvider::countText() const
{
    return plainCountText(itemCount(), QStringLiteral("Empty.Albums"), QStringLiteral("album"), QStringLiteral("albums"));
}

QString AlbumsTableDataProvider::subtitle(const Album& album)
{
    // Whether the album is a compilation matters just when it has no artist name. A known year is
    // appended, as in "Ann • 1999"; without one the bullet is left out as well.
    QString text = album.artistName().value_or(album.isCompilation() ? EntityStrings::variousArtists() : EntityStrings::unknownArtist());
    if (const auto year = album.releaseYear())
        text += QStringLiteral(" \u2022 ") + QString::number(*year);
    return text;
}

ProviderRowTexts AlbumsTableDataProvider::makeTexts(const MediaEntity& entity) const
{
    const auto* album = dynamic_cast<const Album*>(&entity);
    if (!album)
        return LibraryTableDataProvider::makeTexts(entity);
    return {album->title().value_or(QString()), subtitle(*album)};
}

// `readCounts` may be empty. When set, it is called from load(), so it must be able to run on
// whichever thread loads the content.
ArtistsTableDataProvider::ArtistsTableDataProvider(std::function<CountTable()> readCounts, bool isRemote)
    : LibraryTableDataProvider(LibrarySection::artists, isRemote), readCounts_(std::move(readCounts))
{
}

QString ArtistsTableDataProvider::title() const
{
    return library("Artists");
}

QString ArtistsTableDataProvider::countText() const
{
    return DisplayUtilities::artistsString(itemCount());
}

ProviderContent ArtistsTableDataProvider::load(const BrowsableLibrary& library) const
{
    ProviderContent content = LibraryTableDataProvider::load(library);
    // Without a count table the map stays empty, and makeTexts() counts each artist's albums and
    // songs itself.
    if (!readCounts_ || isRemote())
        return content;
    // Subtitles from the count table, so painting never materialises an artist's songs.
    const CountTable counts = readCounts_();
    content.subtitlesByName.reserve(counts.size());
    // The name is the key, so artists with the same name show the same counts.
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        content.subtitlesByName.insert(it.key(), DisplayUtilities::albumsString(it->albums) + QStringLiteral(" \u00b7 ") +
                                                     DisplayUtilities::songsString(it->songs));
    return content;
}

ProviderRowTexts ArtistsTableDataProvider::makeTexts(const MediaEntity& entity) const
{
    const auto* artist = dynamic_cast<const Artist*>(&entity);
    if (!artist)
        return LibraryTableDataProvider::makeTexts(entity);
    const QString name = artist->name().value_or(QString());
    // Reads the installed content, so fresh counts show up after install() and not as soon as
    // load() returns. The name has to match the table's key exactly.
    const auto counted = content().subtitlesByName.constFind(name);
    if (counted != content().subtitlesByName.constEnd())
        return {name, *counted};
    // The slow way, for artists the table does not list: it fetches the albums and songs just to
    // count them.
    return {artist->name().value_or(QString()), DisplayUtilities::albumsString(static_cast<long long>(artist->albums().size())) +
                                                    QStringLiteral(" \u00b7 ") +
                                                    DisplayUtilities::songsString(static_cast<long long>(artist->songs().size()))};
}

QString PlaylistsTableDataProvider::title() const
{
    return DisplayUtilities::sectionTitle(section());
}

QString PlaylistsTableDataProvider::countText() const
{
    // One provider serves several sections, and section() picks the wording; sections without a
    // case of their own are counted as playlists.
    const long long count = itemCount();
    switch (section()) {
    case LibrarySection::genres: return plainCountText(count, QStringLiteral("Empty.Genres"), QStringLiteral("genre"), QStringLiteral("genres"));
    case LibrarySection::composers:
        return plainCountText(count, QStringLiteral("Empty.Composers"), QStringLiteral("composer"), QStringLiteral("composers"));
    case LibrarySection::years: return DisplayUtilities::yearsString(count);
    default: return DisplayUtilities::playlistsString(count);
    }
}

ProviderContent PlaylistsTableDataProvider::load(const BrowsableLibrary& library) const
{
    // The base load() is not used: the texts below are keyed by entity, so the entities are needed
    // here and no sectioned view is asked for.
    ProviderContent content;
    content.items = library.entitiesFor(section());
    // Playlists come grouped by the library. Other sections get a single group with the whole
    // list, so indexed and flat reading find the same entities.
    if (section() == LibrarySection::playlists)
        content.sections = library.entitySectionsFor(section());
    else
        content.sections = {content.items};
    // A smart playlist's songs cost a query: counted here, never while painting.
    for (const auto& group : content.sections)
        for (const MediaEntityPtr& entity : group)
            if (const auto* collection = dynamic_cast<const SongCollection*>(entity.get()))
                content.texts[entity.get()] = {entity->name().value_or(QString()),
                                               DisplayUtilities::songsString(static_cast<long long>(collection->songs().size()))};
    // The texts are keyed by raw pointers, which stay valid because the sections in this same
    // content own the entities. Keep the two together.
    return content;
}

int PlaylistCreatingDataProvider::createSection() const
{
    // With two or more sections the extra row belongs to the second, otherwise to the first.
    return numberOfSections() >= 2 ? 1 : 0;
}

int PlaylistCreatingDataProvider::itemCount() const
{
    // The base isIndexed() measures the list with this count, so 20 playlists are held against its
    // limit as 21.
    return PlaylistsTableDataProvider::itemCount() + 1;
}

QString PlaylistCreatingDataProvider::countText() const
{
    // Names the parent's count on purpose: the extra row is not a playlist and must not appear in
    // the text.
    return DisplayUtilities::playlistsString(PlaylistsTableDataProvider::itemCount());
}

int PlaylistCreatingDataProvider::numberOfRows(int section) const
{
    const int rows = PlaylistsTableDataProvider::numberOfRows(section);
    return section == createSection() ? rows + 1 : rows;
}

bool PlaylistCreatingDataProvider::isCreateRow(IndexPath path) const
{
    // Compares with the parent's row count, as this class's own already includes the extra row. In
    // an indexed list with sections of 2 and 5 playlists, rows 0 to 4 of section 1 are playlists
    // and row 5 is the extra one.
    return path.section == createSection() && path.row == PlaylistsTableDataProvider::numberOfRows(path.section);
}

QString PlaylistCreatingDataProvider::itemIdentifier(IndexPath path) const
{
    // Without a fixed identifier the row would get the positional "row:1:5", which changes
    // whenever a playlist is added above it.
    return isCreateRow(path) ? createIdentifier : PlaylistsTableDataProvider::itemIdentifier(path);
}

} // namespace Tolva
