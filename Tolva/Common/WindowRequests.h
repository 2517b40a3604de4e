#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace Tolva {

class Library;

// What requests from outside the window ask of it: the activities the shell continues (view an album,
// an artist or a playlist by name) and the keys the sidebar knows playlists by.
namespace WindowRequests {

enum class ActivityKind { album, artist, playlist };

// The application's reverse-domain prefix, then ".Tolva" or nothing, then ".viewAlbum", ".viewArtist" or
// ".viewPlaylist" ("org.tolva.Tolva.viewAlbum", "org.tolva.viewAlbum").
std::optional<ActivityKind> activityKind(const QString& type);

// Of the playlists whose title contains the name, in the library's order: the one titled exactly so,
// else one whose title differs only in case, else the first.
PlaylistPtr playlistNamed(const PlaylistList& found, const QString& name);

// The entity an activity names ("name", and for albums the optional "artist"); none when the name is
// missing or empty or nothing matches. Reads the library: never on the GUI thread.
MediaEntityPtr find(Library& library, ActivityKind kind, const QVariantMap& userInfo);

// A user playlist keeps its identifier through renames; a smart playlist is known by its name.
QString playlistKey(const Playlist& playlist);

} // namespace WindowRequests
} // namespace Tolva
