#pragma once

#include "TolvaCore/Library/Library.h"

#include <memory>

namespace Tolva {

// Which of the library's changes a pane follows.
enum class LibraryChanges { songs, playlists, songsAndPlaylists };

// Calls the owner's reload() on the GUI thread after each of the library's changes it follows, for as
// long as the owner lives. Nothing without a library.
template <class Owner>
void reloadOnChange(Owner* owner, const std::weak_ptr<Library>& library, LibraryChanges changes)
{
    LibraryEvents* events = Library::eventsOf(library);
    if (!events)
        return;
    const auto reload = [owner] { owner->reload(); };
    if (changes != LibraryChanges::playlists)
        QObject::connect(events, &LibraryEvents::changed, owner, reload);
    if (changes != LibraryChanges::songs)
        QObject::connect(events, &LibraryEvents::playlistsChanged, owner, reload);
}

} // namespace Tolva
