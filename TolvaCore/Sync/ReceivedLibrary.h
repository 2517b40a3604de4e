#pragma once

#include "TolvaCore/Library/Export/PortableLibrary.h"
#include "TolvaCore/Sync/SyncProfile.h"

#include "TolvaKernel/Sync/LibraryManifest.h"

#include <memory>

namespace Tolva::Sync {

// How many items a list of sections holds (songs, albums or artists in their index sections).
template <typename Sections>
qint64 itemsIn(const Sections& sections)
{
    qint64 count = 0;
    for (const auto& section : sections)
        count += qint64(section.size());
    return count;
}

// What a run does with a library another device sent before comparing it with this one. Any thread.
namespace ReceivedLibrary {

// One entry per song of every section, in order, each named by the song's file name (its URL text when
// it has none), the counts of its songs, albums and artists, and the peer given.
LibraryManifest manifest(const PortableLibrary& library, const QString& peerIdentifier);

// The library itself for the whole-library scope. For a playlist scope, only the songs of the first
// playlist of exactly that name, in the library's order, with no albums, artists or playlists; the empty
// library when there is no such playlist.
std::shared_ptr<const PortableLibrary> scoped(const std::shared_ptr<const PortableLibrary>& library,
                                               const SyncSourceScope& scope);

} // namespace ReceivedLibrary

} // namespace Tolva::Sync
