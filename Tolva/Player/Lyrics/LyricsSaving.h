#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QString>

#include <memory>

namespace Tolva {
class HybridPlayer;
class LyricsPanel;
} // namespace Tolva

namespace Tolva::LyricsSaving {

// Stores the text as the song's plain lyrics and writes it into the song's file on the file-rewrite
// queue (an empty text clears the file's lyrics). A write that fails is told to the user. Main thread.
void savePlainLyrics(const SongPtr& song, const QString& text);

// Gives a lyrics panel of the player its actions: a tapped line seeks the player, an edit is saved as
// above, and finding lyrics looks them up.
void connectPanel(LyricsPanel& panel, std::weak_ptr<HybridPlayer> player);

} // namespace Tolva::LyricsSaving
