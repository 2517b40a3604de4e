#pragma once

#include "TolvaCore/Library/Neighbours/LibraryNeighbours.h"
#include "TolvaCore/Lists/LibraryListManager.h"
#include "TolvaCore/Lists/PlaylistPrompting.h"
#include "TolvaCore/Lists/PlaylistsHelper.h"
#include "TolvaModel/Defaults/DefaultsKeys.h"

#include "VeskKitCore/Defaults/Defaults.h"

// A fixture whose library is made with its real list manager, so that the utility lists are built, with
// History and Recently Added turned on; the manager is handed to the fixture's playlists helper, as the
// launch does.
template <class Base>
class WithListManager : public Base {
protected:
    void SetUp() override
    {
        Base::neighbours.listManager = [helper = std::weak_ptr<Tolva::PlaylistsHelper>(playlists)](Tolva::Library& library, Tolva::SystemLibraryUpdating&) {
            return Tolva::LibraryListManager::make(library, helper);
        };
        VeskKitCore::Defaults::setBool(true, Tolva::DefaultsKey::utilityListRecentPlayed());
        VeskKitCore::Defaults::setBool(true, Tolva::DefaultsKey::utilityListRecentAdded());
        Base::SetUp();
    }
    std::shared_ptr<Tolva::PlaylistsHelper> playlists = Tolva::PlaylistsHelper::make(Tolva::PlaylistPrompting::silent(), nullptr);
};
