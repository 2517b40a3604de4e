#pragma once

#include "TolvaCore/Metadata/MetadataFields.h"
#include "TolvaModel/Entities/EntityPointers.h"

#include <optional>

// The read-only technical rows' texts for a set of songs. Dates and numbers follow the locale.
namespace Tolva::MetadataTechnicalValues {

// The value for a read-only key: sums for size and duration, a common value (or the multiple-values
// marker) for the rest; none when there is nothing to show.
std::optional<QString> displayValue(const SongList& songs, Metadata::Key key);

// What a read-only row shows: the value, else the multiple-values text for several songs and
// "Unknown" for one; `isPlaceholder` tells which.
struct ShownText {
    QString text;
    bool isPlaceholder = false;
};
ShownText shownText(const SongList& songs, Metadata::Key key);

} // namespace Tolva::MetadataTechnicalValues
