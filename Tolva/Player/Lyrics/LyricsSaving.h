#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QString>

#include <memory>

namespace Tolva {
class HybridPlayer;
class LyricsFetcher;
class LyricsPanel;
class MetadataWriter;
} // namespace Tolva

namespace Tolva::LyricsSaving {

// What a player's lyrics panel saves and looks up through: the writer that puts lyrics into the songs'
// files (none: only the songs keep them) and the providers asked (none: nothing is found).
struct Services {
    std::shared_ptr<MetadataWriter> writer;
    std::shared_ptr<LyricsFetcher> fetcher;
};

// Stores the text as the song's plain lyrics and writes it into the song's file through `writer` on the
// file-rewrite queue (an empty text clears the file's lyrics; no writer leaves the file alone). A write
// that fails is told to the user. Main thread.
void savePlainLyrics(const SongPtr& song, const QString& text, const std::shared_ptr<MetadataWriter>& writer);

// Gives a lyrics panel of the player its actions: a tapped line seeks the player, an edit is saved as
// above, and finding lyrics looks them up.
void connectPanel(LyricsPanel& panel, std::weak_ptr<HybridPlayer> player, const Services& services);

} // namespace Tolva::LyricsSaving
