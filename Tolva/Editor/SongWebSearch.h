#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QUrl>

// Web searches about a song, opened only on the user's action. The tag texts travel as query values,
// percent-encoded by QUrlQuery.
namespace Tolva::SongWebSearch {

enum class Kind { images, lyrics };

QUrl url(const Song& song, Kind kind);
// Opens the search in the desktop's browser.
void open(const Song& song, Kind kind);

} // namespace Tolva::SongWebSearch
