#pragma once

#include <QString>

namespace Tolva {

// Placeholder names from the "Metadata" strings table, looked up once and kept for the whole run.
namespace EntityStrings {

const QString& unknownArtist();  // "Metadata.UnknownArtist"
const QString& unknownAlbum();   // "Metadata.UnknownAlbum"
const QString& variousArtists(); // "Metadata.VariousArtists"

} // namespace EntityStrings
} // namespace Tolva
