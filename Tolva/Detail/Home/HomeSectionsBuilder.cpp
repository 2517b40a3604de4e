/*
 * Turns library queries into the ordered sections of the home screen. build() first makes the
 * fixed tile and album sections, then interleaves the two lists and asks for random sections where
 * one has run out. A section without content comes back as nullopt and is skipped. The name sets
 * shownArtists_ and shownAlbums_ link the steps: several sections record what they show, and later
 * queries drop those names. The sets are never cleared, so a second build() on one builder would
 * leave out what the first one showed.
 */
#include "Tolva/Detail/Home/HomeSectionsBuilder.h"

#include "Tolva/Common/DetailLook.h"

#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Playlist.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <algorithm>
#include <random>

namespace Tolva {

namespace {

HomeSection tileSection(std::optional<QString> title, std::vector<HomeTile> tiles)
{
    HomeSection section;
    section.kind = HomeSection::Kind::tiles;
    section.title = std::move(title);
    section.tiles = std::move(tiles);
    return section;
}

HomeSection albumSection(std::optional<QString> title, AlbumList albums)
{
    HomeSection section;
    section.kind = HomeSection::Kind::albums;
    section.title = std::move(title);
    section.albums = std::move(albums);
    return section;
}

AlbumList firstOf(const AlbumList& albums, std::size_t count)
{
    return AlbumList(albums.begin(), albums.begin() + static_cast<std::ptrdiff_t>(std::min(count, albums.size())));
}

} // namespace

HomeSectionsBuilder::HomeSectionsBuilder(std::shared_ptr<const HomeLibrary> library, Categories categories, std::function<void(int, int)> choose)
    : library_(std::move(library)), categories_(categories), choose_(std::move(choose))
{
}

// Tests the kind before touching entity, because the liked songs and shuffle tiles carry a null
// one. Mixed lists are therefore fine, and a list of playlists records nothing.
void HomeSectionsBuilder::noteArtists(const std::vector<HomeTile>& tiles)
{
    for (const HomeTile& tile : tiles)
        if (tile.kind == HomeTile::Kind::artist)
            shownArtists_.insert(tile.entity->name().value_or(QString()));
}

// Albums are remembered by title alone, so two albums with the same title count as one here.
void HomeSectionsBuilder::noteAlbums(const AlbumList& albums)
{
    for (const AlbumPtr& album : albums)
        shownAlbums_.insert(album->title().value_or(QString()));
}

std::optional<HomeSection> HomeSectionsBuilder::quickTiles()
{
    std::vector<HomeTile> tiles;
    if (library_->likedSongCount() > 0)
        tiles.push_back({HomeTile::Kind::likedSongs, nullptr});
    const ArtistList top = library_->topArtistsByPlayCount(1);
    if (!top.empty() && top.front()->totalPlayCount() > 0)
        tiles.push_back({HomeTile::Kind::artist, top.front()});
    const AlbumList played = library_->mostPlayedAlbums();
    if (!played.empty()) {
        tiles.push_back({HomeTile::Kind::album, played.front()});
        noteAlbums({played.front()});
    }
    if (library_->shuffleableSongCount() > 0)
        tiles.push_back({HomeTile::Kind::shuffleLibrary, nullptr});
    if (tiles.empty())
        return std::nullopt;
    noteArtists(tiles);
    return tileSection(std::nullopt, std::move(tiles));
}

// Asks for as many extra artists as there are names already shown, so that dropping them can still
// leave a full row: with 3 names shown the limit is 7, and losing 3 leaves 4. The query's order is
// kept. Nothing is recorded here; the caller passes the result to noteArtists, without which a
// later section could repeat these artists.
std::vector<HomeTile> HomeSectionsBuilder::artistTiles(const std::function<ArtistList(int)>& query)
{
    std::vector<HomeTile> tiles;
    for (const ArtistPtr& artist : query(static_cast<int>(shownArtists_.size()) + tileLimit)) {
        if (shownArtists_.contains(artist->name().value_or(QString())))
            continue;
        tiles.push_back({HomeTile::Kind::artist, artist});
        if (static_cast<int>(tiles.size()) == tileLimit)
            break;
    }
    return tiles;
}

std::optional<HomeSection> HomeSectionsBuilder::mostPlayed()
{
    std::vector<HomeTile> tiles;
    if (categories_.mostPlayedPlaylists) {
        const QString liked = detailText("Liked.Songs", "Library");
        std::vector<std::pair<PlaylistPtr, qint64>> counted;
        for (const PlaylistPtr& playlist : library_->smartAndUserPlaylists())
            if (playlist->name() != liked)
                counted.emplace_back(playlist, playlist->totalPlayCount());
        // Stable sorting keeps the library's order among equal counts: 3, 7, 3 becomes 7 followed
        // by the two 3s as they came. Unplayed playlists sink to the end, and the test for at
        // least 1 below drops them.
        std::stable_sort(counted.begin(), counted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        for (std::size_t index = 0; index < counted.size() && index < tileLimit; ++index)
            if (counted[index].second >= 1)
                tiles.push_back({HomeTile::Kind::playlist, counted[index].first});
    } else {
        tiles = artistTiles([this](int limit) { return library_->topArtistsByPlayCount(limit); });
    }
    if (tiles.empty())
        return std::nullopt;
    noteArtists(tiles);
    HomeSection section = tileSection(std::nullopt, std::move(tiles));
    // The position in this list is the option number handed to choose, so artists must stay at 0
    // and playlists at 1, in step with the index that picks the current title.
    const QStringList options{detailText("Artists", "Library"), detailText("Playlists", "Library")};
    section.dropdown = HomeDropdown{detailText("SmartPlaylist.MostPlayedFormatted", "Playlist"),
                                    options[categories_.mostPlayedPlaylists ? 1 : 0], options,
                                    [choose = choose_](int option) { choose(0, option); }};
    return section;
}

// Works apart from shownArtists_: it neither skips artists shown earlier nor records its own, so
// an artist can appear both here and in another tile section.
std::optional<HomeSection> HomeSectionsBuilder::largeCollections()
{
    std::vector<HomeTile> tiles;
    for (const ArtistPtr& artist : library_->topArtistsBySongCount(tileLimit))
        tiles.push_back({HomeTile::Kind::artist, artist});
    if (tiles.empty())
        return std::nullopt;
    return tileSection(detailText("Settings.LargeCollections", "Settings"), std::move(tiles));
}

std::optional<HomeSection> HomeSectionsBuilder::mostLiked()
{
    std::vector<HomeTile> tiles = artistTiles([this](int limit) { return library_->topArtistsByLikedSongCount(limit); });
    if (tiles.empty())
        return std::nullopt;
    noteArtists(tiles);
    return tileSection(detailText("SmartPlaylist.MostLikedArtists", "Playlist"), std::move(tiles));
}

std::optional<HomeSection> HomeSectionsBuilder::recentlyAdded()
{
    const AlbumList all = library_->recentlyAddedAlbums();
    if (all.empty())
        return std::nullopt;
    HomeSection section = albumSection(detailText("SmartPlaylist.RecentlyAdded", "Playlist"), firstOf(all, albumLimit));
    // See-all asks the library again when it is called, and the captured pointer keeps the library
    // object alive until then. The section of categoryAlbums instead hands back the list fetched
    // for this build.
    if (all.size() > albumLimit)
        section.seeAll = [library = library_] { return library->recentlyAddedAlbums(); };
    noteAlbums(section.albums);
    return section;
}

std::optional<HomeSection> HomeSectionsBuilder::categoryAlbums()
{
    const bool mostPlayed = categories_.mostPlayedAlbums;
    const AlbumList all = mostPlayed ? library_->mostPlayedAlbums() : library_->favoriteAlbums();
    if (all.empty())
        return std::nullopt;
    HomeSection section = albumSection(std::nullopt, firstOf(all, albumLimit));
    const QStringList options{detailText("Liked", "Library"), detailText("SmartPlaylist.MostPlayed", "Playlist")};
    section.dropdown = HomeDropdown{detailText("%@ Albums", "Library"), HomeTexts::categoryTitle(mostPlayed), options,
                                    [choose = choose_](int option) { choose(1, option); }};
    if (all.size() > section.albums.size())
        section.seeAll = [all] { return all; };
    noteAlbums(section.albums);
    return section;
}

std::optional<HomeSection> HomeSectionsBuilder::randomArtists()
{
    std::vector<HomeTile> tiles = artistTiles([this](int limit) { return library_->randomArtists(limit); });
    if (tiles.empty())
        return std::nullopt;
    // Two of these rows can occur in one build; recording the names keeps the second from
    // repeating the first.
    noteArtists(tiles);
    return tileSection(detailText("SmartPlaylist.RandomArtists", "Playlist"), std::move(tiles));
}

std::optional<HomeSection> HomeSectionsBuilder::randomAlbums()
{
    AlbumList albums;
    // Allows the same headroom as artistTiles: with 5 titles shown it asks for 8, so that 3 can
    // remain.
    for (const AlbumPtr& album : library_->randomAlbums(static_cast<int>(shownAlbums_.size()) + albumLimit)) {
        if (shownAlbums_.contains(album->title().value_or(QString())))
            continue;
        albums.push_back(album);
        if (albums.size() == albumLimit)
            break;
    }
    if (albums.empty())
        return std::nullopt;
    HomeSection section = albumSection(detailText("SmartPlaylist.RandomAlbums", "Playlist"), albums);
    // Offered when the library holds more albums than this row. The full list includes albums
    // shown elsewhere on the screen and gets a new random order on each call.
    if (library_->totalAlbumCount() > static_cast<qint64>(albums.size()))
        section.seeAll = [library = library_] {
            AlbumList all = library->allAlbums();
            std::shuffle(all.begin(), all.end(), std::mt19937(std::random_device{}()));
            return all;
        };
    noteAlbums(albums);
    return section;
}

HomeSections HomeSectionsBuilder::build()
{
    HomeSections tiles;
    HomeSections albums;
    // Order matters: each section leaves out what the ones before it showed.
    for (const auto make : {&HomeSectionsBuilder::quickTiles, &HomeSectionsBuilder::mostPlayed, &HomeSectionsBuilder::largeCollections,
                       &HomeSectionsBuilder::mostLiked})
        if (auto section = (this->*make)())
            tiles.push_back(std::move(*section));
    for (const auto make : {&HomeSectionsBuilder::recentlyAdded, &HomeSectionsBuilder::categoryAlbums})
        if (auto section = (this->*make)())
            albums.push_back(std::move(*section));
    HomeSections merged;
    std::size_t tile = 0;
    std::size_t album = 0;
    // Each turn places a tile section, then an album section. Four tile and two album sections
    // give T1 A1 T2 A2 T3, random albums, T4; no random row follows T4 because no tile section is
    // left by then. One tile and two album sections give T1 A1, random artists, A2. A turn uses up
    // at least one prepared section, so the loop ends even if the random queries find nothing.
    while (tile < tiles.size() || album < albums.size()) {
        if (tile < tiles.size())
            merged.push_back(std::move(tiles[tile++]));
        else if (auto random = randomArtists())
            merged.push_back(std::move(*random));
        if (album < albums.size())
            merged.push_back(std::move(albums[album++]));
        else if (tile < tiles.size())
            if (auto random = randomAlbums())
                merged.push_back(std::move(*random));
    }
    return merged;
}

} // namespace Tolva
