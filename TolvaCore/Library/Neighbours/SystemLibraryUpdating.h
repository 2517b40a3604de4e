#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

namespace Tolva {

// The device's system music library as the library sees it. There is none on this platform: the
// default reports it unavailable and offers no playlists.
class SystemLibraryUpdating {
public:
    virtual ~SystemLibraryUpdating() = default;
    // "Authorised" (status 3): the library may be read.
    virtual bool isAuthorized() const = 0;
    // User playlists built from the system library's playlists; empty unless authorised.
    virtual PlaylistList systemLibraryPlaylists() = 0;
};

class UnavailableSystemLibrary final : public SystemLibraryUpdating {
public:
    bool isAuthorized() const override { return false; }
    PlaylistList systemLibraryPlaylists() override { return {}; }
};

} // namespace Tolva
