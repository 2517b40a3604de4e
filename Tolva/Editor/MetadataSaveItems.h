#pragma once

#include "Tolva/Editor/MetadataRowProtocol.h"

#include <QStringList>

#include <vector>

namespace Tolva {

struct MetadataSaveItems {
    std::vector<Metadata::Item> items;
    // Titles of fields left out because their value cannot be written (a gain that is no number).
    QStringList refused;
};

// The writer's items for the modified rows. An empty or count-only track or disc clears its pair, so
// "/12" never reaches the writer; a gain that does not read as a number is refused.
MetadataSaveItems makeSaveItems(const std::vector<const MetadataRowProtocol*>& modifiedRows);

} // namespace Tolva
