#pragma once

#include "TolvaCore/Library/Presentation/SectionedLibraryView.h"

#include "TolvaModel/Entities/EntityPointers.h"
#include "TolvaModel/Library/LibrarySection.h"

#include <memory>
#include <vector>

namespace Tolva {

// What the library-browsing screens ask of a library, the local one or a nearby device's, per section.
// A screen asks for a sectioned view first and uses the entity lists only when it gets none.
class BrowsableLibrary {
public:
    using MediaEntityList = std::vector<MediaEntityPtr>;

    virtual ~BrowsableLibrary() = default;
    // A view built without materialising entities, or none when the section is not served that way.
    virtual std::shared_ptr<const SectionedLibraryView> sectionedViewFor(LibrarySection section) const = 0;
    virtual bool prefersSectionedViewFor(LibrarySection section) const = 0;
    // The section's entities as one flat list.
    virtual MediaEntityList entitiesFor(LibrarySection section) const = 0;
    virtual std::vector<MediaEntityList> entitySectionsFor(LibrarySection section) const = 0;

protected:
    template <typename Entity>
    static MediaEntityList entityList(const std::vector<std::shared_ptr<Entity>>& entities)
    {
        return MediaEntityList(entities.begin(), entities.end());
    }
};

} // namespace Tolva
