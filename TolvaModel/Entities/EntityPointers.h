/*
 * Forward-declares the entity classes and names their shared pointers and lists, so that headers
 * can mention each other's entities without include cycles; dereferencing one still needs the
 * class's own header.
 */
#pragma once

#include <memory>
#include <vector>

namespace Tolva {

class MediaEntity;
class Song;
class CollectionEntity;
class Album;
class Artist;
class Playlist;

using MediaEntityPtr = std::shared_ptr<MediaEntity>;
using SongPtr = std::shared_ptr<Song>;
using CollectionEntityPtr = std::shared_ptr<CollectionEntity>;
using AlbumPtr = std::shared_ptr<Album>;
using ArtistPtr = std::shared_ptr<Artist>;
using PlaylistPtr = std::shared_ptr<Playlist>;

using SongList = std::vector<SongPtr>;
using AlbumList = std::vector<AlbumPtr>;
using ArtistList = std::vector<ArtistPtr>;
using PlaylistList = std::vector<PlaylistPtr>;

} // namespace Tolva
