#pragma once

#include "TolvaModel/Entities/EntityPointers.h"
#include "TolvaModel/Entities/SongSpec.h"

#include <QString>

#include <concepts>
#include <optional>

// The roles generic code asks of entities and of whole libraries. The classes of this module fill
// them with their overridable accessors, so a subclass that takes a member over still fills the role.
namespace Tolva {

template <typename T>
concept TitledEntity = requires(T& entity, const std::optional<QString>& text) {
    { entity.name() } -> std::same_as<std::optional<QString>>;
    { entity.title() } -> std::same_as<std::optional<QString>>;
    entity.setName(text);
    entity.setTitle(text);
};

template <typename T>
concept SongCollectionRole = requires(const T& collection) {
    { collection.songs() } -> std::same_as<SongList>;
};

// A collection whose song order means something.
template <typename T>
concept OrderedSongCollection = SongCollectionRole<T> && T::hasMeaningfulSongOrder;

template <typename T>
concept AlbumSpec = OrderedSongCollection<T> && requires(const T& album) {
    { album.title() } -> std::same_as<std::optional<QString>>;
    { album.isCompilation() } -> std::same_as<bool>;
    { album.totalTrackCount() } -> std::same_as<int>;
    { album.releaseYear() } -> std::same_as<std::optional<int>>;
    { album.artist() } -> std::same_as<ArtistPtr>;
};

template <typename T>
concept ArtistSpec = SongCollectionRole<T> && requires(const T& artist) {
    { artist.name() } -> std::same_as<std::optional<QString>>;
    { artist.albums() } -> std::same_as<AlbumList>;
};

template <typename T>
concept PlaylistSpec = OrderedSongCollection<T> && requires(T& playlist, const std::optional<QString>& name) {
    { playlist.name() } -> std::same_as<std::optional<QString>>;
    playlist.setName(name);
};

// A whole library (the library object, the portable snapshot) with its own entity types.
template <typename L>
concept LibrarySpec = requires(const L& library) {
    typename L::ArtistType;
    typename L::AlbumType;
    typename L::SongType;
    typename L::PlaylistType;
    requires ArtistSpec<typename L::ArtistType>;
    requires AlbumSpec<typename L::AlbumType>;
    requires std::derived_from<typename L::SongType, SongSpec>;
    requires PlaylistSpec<typename L::PlaylistType>;
    { library.isEmpty() } -> std::convertible_to<bool>;
    library.artists();
    library.albums();
    library.songs();
    library.playlists();
};

} // namespace Tolva
