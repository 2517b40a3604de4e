#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QString>

namespace Tolva::LyricsSaving {

// Stores the text as the song's plain lyrics and writes it into the song's file on the file-rewrite
// queue (an empty text clears the file's lyrics). A write that fails is told to the user. Main thread.
void savePlainLyrics(const SongPtr& song, const QString& text);

} // namespace Tolva::LyricsSaving
