#pragma once

#include "TolvaModel/Entities/EntityPointers.h"
#include "TolvaModel/Library/LibrarySection.h"

#include <QString>

// Texts shown for counts, durations, sizes and library sections, localised from the "Library" table
// (counted nouns from the program's catalogues, context "Counts").
namespace Tolva::DisplayUtilities {

// The count with the locale's grouping and the noun in the language's plural form ("1 song",
// "1,234 songs"); 0 or less the localised empty text alone.
QString songsString(long long count);
QString albumsString(long long count);
QString artistsString(long long count);
QString playlistsString(long long count);
QString genresString(long long count);
QString composersString(long long count);
QString yearsString(long long count);
QString foldersString(long long count);

QString sectionTitle(LibrarySection section);

// A named entity's title in typographic quotes, else the songs text of how many songs it stands for.
QString entitySummary(const MediaEntity* entity);
// The name the detail screens use for the same text.
inline QString quotedName(const MediaEntity* entity) { return entitySummary(entity); }

// "m:ss" under an hour, else "h:mm:ss"; the minus sign for remaining time. Seconds that are not a number
// or infinite give "--:--"; negative seconds count as 0; more than 99,999 hours are shown as that many.
QString durationString(double seconds, bool negative = false);

// Megabytes, or gigabytes above 1 GiB, with at most two fraction digits. Sizes that are not a number,
// infinite or negative give "-- MB".
QString fileSizeString(double bytes);

} // namespace Tolva::DisplayUtilities
