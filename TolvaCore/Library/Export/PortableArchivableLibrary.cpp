/*
 * Turns a library of archived entities into one JSON object and back. Writing walks the sections
 * and keeps their nesting, so each section becomes one element of its list. Reading is all or
 * nothing: the four lists are decoded strictly, the first one that fails is reported, and only
 * when all four are good are they cleaned and moved into a new library. The cleaning drops hidden
 * songs from the song sections and clears the favourite and skip flags in the song, album and
 * artist sections, whatever the JSON held.
 */
#include "TolvaCore/Library/Export/PortableArchivableLibrary.h"

#include "TolvaCore/Foundation/Archives/ArchivableAlbum.h"
#include "TolvaCore/Foundation/Archives/ArchivableArtist.h"
#include "TolvaCore/Foundation/Archives/ArchivableSong.h"
#include "TolvaCore/Foundation/Archives/ArchiveLists.h"
#include "TolvaCore/Playlists/UserPlaylist.h"

#include <QJsonArray>

#include <algorithm>
#include <optional>

namespace Tolva {

namespace {

namespace Key {
// These names are the stored format, shared by toJson and fromJson: after a rename, libraries
// stored earlier fail to decode, as a missing list is an error.
const QString sortedArtists = QStringLiteral("sortedArtists");
const QString sortedAlbums = QStringLiteral("sortedAlbums");
const QString sortedSongs = QStringLiteral("sortedSongs");
const QString playlists = QStringLiteral("playlists");
const QString isPrivate = QStringLiteral("isPrivate");
} // namespace Key

// Every element must decode: a list holding anything else is not a list of that entity.
template <typename Pointer, typename Decode>
std::optional<std::vector<Pointer>> strictList(const QJsonValue& value, const Decode& decode)
{
    // A missing key arrives here as an undefined value, which is not an array, so it fails like a
    // value of the wrong type. An empty array is fine and gives an empty list.
    if (!value.isArray())
        return std::nullopt;
    std::vector<Pointer> items;
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isObject())
            return std::nullopt;
        Pointer item = decode(element.toObject());
        // One element that does not decode rejects the whole list, so a damaged library is never
        // read as a shorter one.
        if (!item)
            return std::nullopt;
        items.push_back(std::move(item));
    }
    return items;
}

// The same strictness one level deeper: each element must itself be a list. [[a, b], []] gives two
// sections of 2 and 0 items, while a flat [a, b] fails at a, which is not an array. One bad item
// in any section fails them all.
template <typename Pointer, typename Decode>
std::optional<std::vector<std::vector<Pointer>>> strictSections(const QJsonValue& value, const Decode& decode)
{
    if (!value.isArray())
        return std::nullopt;
    std::vector<std::vector<Pointer>> sections;
    for (const QJsonValue& element : value.toArray()) {
        auto section = strictList<Pointer>(element, decode);
        if (!section)
            return std::nullopt;
        sections.push_back(std::move(*section));
    }
    return sections;
}

// The caller names the archived type, since the sections hold pointers to the base entities. Empty
// sections are written too, which keeps the position of those after them.
template <typename Archived, typename Sections>
QJsonArray sectionsJson(const Sections& sections)
{
    QJsonArray array;
    for (const auto& section : sections)
        array.append(ArchiveLists::write<Archived>(section));
    return array;
}

// Through the base class, so the archived song's setters do not report the change to the library.
void clearUserFlags(const SongList& songs)
{
    for (const SongPtr& song : songs) {
        song->Song::setFavorite(false);
        song->Song::setSkipWhenShuffling(false);
    }
}

void filterSongSections(std::vector<SongList>& sections)
{
    for (SongList& section : sections) {
        // A section whose songs are all hidden stays behind as an empty list, so the number of
        // sections does not change.
        std::erase_if(section, [](const SongPtr& song) { return song->isHidden(); });
        clearUserFlags(section);
    }
}

// Decoded songs are separate objects wherever they occur, so the flags are cleared in each place.
void clearUserFlags(const std::vector<AlbumList>& albumSections, const std::vector<ArtistList>& artistSections)
{
    for (const AlbumList& section : albumSections)
        for (const AlbumPtr& album : section)
            clearUserFlags(album->songs());
    for (const ArtistList& section : artistSections) {
        for (const ArtistPtr& artist : section) {
            clearUserFlags(artist->songs());
            for (const AlbumPtr& album : artist->albums())
                clearUserFlags(album->songs());
        }
    }
}

} // namespace

// The base class gets false for the private flag, so a library made here or by fromJson is not
// private until setPrivate is called.
PortableArchivableLibrary::PortableArchivableLibrary(std::vector<ArtistList> sortedArtists,
                                                     std::vector<AlbumList> sortedAlbums,
                                                     std::vector<SongList> sortedSongs, PlaylistList playlists)
    : PortableLibrary(std::move(sortedArtists), std::move(sortedAlbums), std::move(sortedSongs), std::move(playlists),
                      false)
{
}

QJsonObject PortableArchivableLibrary::toJson() const
{
    QJsonObject object;
    object.insert(Key::sortedArtists, sectionsJson<ArchivableArtist>(sortedArtists()));
    object.insert(Key::sortedAlbums, sectionsJson<ArchivableAlbum>(sortedAlbums()));
    object.insert(Key::sortedSongs, sectionsJson<ArchivableSong>(sortedSongs()));
    object.insert(Key::playlists, ArchiveLists::write<ArchivablePlaylist>(playlists()));
    // Written for the stored form only: fromJson does not look at it.
    object.insert(Key::isPrivate, isPrivate());
    return object;
}

PortableArchivableLibraryPtr PortableArchivableLibrary::fromJson(const QJsonObject& object, DecodingError* error)
{
    auto artists = strictSections<ArtistPtr>(object.value(Key::sortedArtists), &ArchivableArtist::fromJson);
    auto albums = strictSections<AlbumPtr>(object.value(Key::sortedAlbums), &ArchivableAlbum::fromJson);
    auto songs = strictSections<SongPtr>(object.value(Key::sortedSongs),
                                         [](const QJsonObject& json) { return ArchivableSong::fromJson(json); });
    auto playlists = strictList<PlaylistPtr>(object.value(Key::playlists),
                                            [](const QJsonObject& json) { return UserPlaylist::fromJson(json); });
    // All four lists have been tried by now, and the order of this chain decides which failure is
    // reported: when both albums and playlists are bad, the caller hears of sortedAlbums.
    const std::optional<DecodingError> failure = !artists ? std::optional(DecodingError::sortedArtists)
        : !albums                                          ? std::optional(DecodingError::sortedAlbums)
        : !songs                                           ? std::optional(DecodingError::sortedSongs)
        : !playlists                                       ? std::optional(DecodingError::playlists)
                                                           : std::nullopt;
    if (failure) {
        // The caller's variable is written only on failure; after a success it still holds what it
        // held before.
        if (error)
            *error = *failure;
        return nullptr;
    }

    // The stored "isPrivate" is the sender's word and never lets hidden songs or user flags through.
    filterSongSections(*songs);
    // The optionals may be dereferenced from here on only because the return above has ruled out
    // an empty one.
    clearUserFlags(*albums, *artists);
    return std::make_shared<PortableArchivableLibrary>(std::move(*artists), std::move(*albums), std::move(*songs),
                                                       std::move(*playlists));
}

} // namespace Tolva
