#pragma once

#include "Tolva/Editor/MetadataEditor.h"

class QWidget;

namespace Tolva {

// The sentence a host shows for an editor's failure; the details (file paths, field titles) are
// arguments of the localised format, never the format itself.
QString editorProblemText(MetadataEditorError error, const QStringList& details);

// The name of what is edited: one song's title, else its file's name; for several songs their count.
QString songsName(const SongList& songs);
QString songFileName(const Song& song);

// Asks over `parent` whether a large picture may go into several files.
MetadataEditor::LargeArtworkQuestion askAboutLargeArtwork(QWidget* parent);

} // namespace Tolva
