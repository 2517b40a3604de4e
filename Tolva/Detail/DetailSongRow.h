#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

namespace Tolva {

// One song row of a detail page, its texts made once (off the GUI thread where the page loads there),
// so painting never reaches back into the library.
struct DetailSongRow {
    SongPtr song;
    qint64 referenceIndex = 0; // the row's place in the list's stored order
    QString number;            // album pages: the track number
    QString title;
    QString subtitle;          // empty: hidden
    QString duration;
    bool isChecked = false;    // a nearby device's song that this library has already
};
using DetailSongRows = std::shared_ptr<const std::vector<DetailSongRow>>;

} // namespace Tolva
