#include "Tolva/Editor/EditorPages.h"

#include "Tolva/Common/WindowServices.h"
#include "Tolva/Editor/MetadataInspector.h"

namespace Tolva {

void installEditorPages(PageFactories& pages)
{
    pages.inspector = [](const SongList& songs, const WindowServices& services) -> QWidget* {
        auto* inspector = new MetadataInspector(services.library, services.artwork, services.metadataWriter, services.lyricsFetcher);
        inspector->setSongs(songs);
        return inspector;
    };
}

} // namespace Tolva
