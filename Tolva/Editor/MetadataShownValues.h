#pragma once

#include "TolvaCore/Metadata/MetadataFields.h"
#include "TolvaModel/Entities/EntityPointers.h"

#include <optional>
#include <vector>

// What the editor shows for a set of songs: the value they share, or the multiple-values marker.
namespace Tolva::MetadataShownValues {

// None for no entries, the entry itself for one, else the first entry when all agree, else the marker.
std::optional<QString> commonValue(const std::vector<std::optional<QString>>& values);

// For the text and number keys; none for artwork, the number pairs and the compilation switch.
std::optional<QString> displayValue(const SongList& songs, Metadata::Key key);

struct NumberPairTexts {
    std::optional<QString> number;
    std::optional<QString> count;
};
// Each side's common value; a song's 0 stands for no number.
NumberPairTexts numberPairValues(const SongList& songs, Metadata::Key key);

bool allSongsArePartOfCompilation(const SongList& songs);

} // namespace Tolva::MetadataShownValues
