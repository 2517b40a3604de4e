#pragma once

#include "TolvaCore/Library/Neighbours/LibraryNeighbours.h"
#include "TolvaCore/Lists/LibraryListManager.h"
#include "TolvaModel/Defaults/DefaultsKeys.h"

#include "VeskKitCore/Defaults/Defaults.h"

// A fixture whose library is made with its real list manager, so that the utility lists are built, with
// History and Recently Added turned on.
template <class Base>
class WithListManager : public Base {
protected:
    void SetUp() override
    {
        auto& factories = Tolva::LibraryNeighbourFactories::installed();
        saved_ = factories;
        factories.listManager = [](Tolva::Library& library, Tolva::SystemLibraryUpdating&) { return Tolva::LibraryListManager::make(library); };
        VeskKitCore::Defaults::setBool(true, Tolva::DefaultsKey::utilityListRecentPlayed());
        VeskKitCore::Defaults::setBool(true, Tolva::DefaultsKey::utilityListRecentAdded());
        Base::SetUp();
    }
    void TearDown() override
    {
        Base::TearDown();
        Tolva::LibraryNeighbourFactories::installed() = saved_;
    }

private:
    Tolva::LibraryNeighbourFactories saved_;
};
