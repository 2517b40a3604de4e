#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QStringList>

#include <optional>

namespace Tolva {

// Where the edited songs' files lie, as the location section shows it: the library folder's name and
// the path components the songs share, joined by " › ".
struct MetadataLocation {
    QString text;
    // The deepest folder holding every file, which a reveal opens; none without local files.
    std::optional<QString> folder;
    // The files a reveal selects in the file manager.
    QStringList files;
    bool isRevealable = false;

    static MetadataLocation of(const SongList& songs);
};

} // namespace Tolva
