#pragma once

#include <QByteArrayView>

#include <cstddef>
#include <vector>

namespace Tolva {

// A stretch of a library text holding whole song entries of one of its song sections, one after another.
struct WireSongRun {
    std::size_t section = 0; // which of the song sections, in the text's order
    qsizetype begin = 0;     // the first entry's opening brace
    qsizetype end = 0;       // just past the last entry's closing brace
    // Where the text goes on once the run is left out: past the comma that follows it, if one does.
    qsizetype resume = 0;
    std::size_t count = 0; // the entries in it
};

// Cuts the large song sections of a library text into runs of about `runSongs` entries that can be read
// apart from the rest, by one pass that follows only strings and brackets. Every entry of a section that
// is cut lies in one of its runs, in order. Answers none when no section is worth cutting, or when the
// text does not have the shape a well-formed one has where it matters (a section holding anything but
// objects, a stray byte between entries): such a text is read whole, which tells what is wrong with it.
std::vector<WireSongRun> wireSongRuns(QByteArrayView text, std::size_t runSongs);

} // namespace Tolva
