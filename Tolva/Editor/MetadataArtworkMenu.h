#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

namespace Tolva {

class MetadataArtworkRow;

// Gives the artwork row's button its menu, made each time it opens: a web search for the song's
// cover, paste, and, while a picture shows, remove.
void attachArtworkMenu(MetadataArtworkRow& row, const SongPtr& song);

} // namespace Tolva
