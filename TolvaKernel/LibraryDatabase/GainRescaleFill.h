#pragma once

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QString>

#include <optional>

namespace Tolva::GainRescaleFill {

// A library that had songs when the gains moved to ReplayGain's scale (4 dB lower) has them moved after
// it is ready, a slice of songs in rowid order per write: one write of every song held up its open by
// seconds and grew the log by the whole table. Until a song's turn its stored gain is on the old scale,
// and every read of a song record moves it (see Reading), so that a gain reads the same before, during
// and after the fill. A song written meanwhile is written on the new scale: triggers note its rowid
// when the fill has not reached it yet, and the fill and the reads pass it by. The table of the fill
// notes the last rowid done; an open cut short goes on where it stopped.

inline constexpr const char* table = "gain_rescale_fill";
// The songs ahead of the fill written since it began.
inline constexpr const char* writtenTable = "gain_rescale_written";
// Songs done per write: tens of milliseconds, a few megabytes of log.
inline constexpr int sliceRows = 16'384;
// What a stored gain on the old scale loses.
inline constexpr double scaleStep = 4.0;

// Notes that every song waits, when there are songs. Answers whether a song has a gain.
bool noteEverySong(SQLite::Database& db);
bool pending(SQLite::Database& db);
// Moves the next slice's gains inside the caller's write transaction; the last drops the notes. Answers
// whether songs still wait.
bool fillNext(SQLite::Database& db, int rows = sliceRows);

// The gains of song records read on one connection as they will be once moved: a gain of a song the
// fill has not reached, and not written since, is moved on reading. Nothing is looked up while no fill
// waits.
class Reading {
public:
    explicit Reading(SQLite::Database& db);

    void correct(const QString& songId, std::optional<double>& gain);

private:
    std::optional<SQLite::Statement> waiting_;
};

} // namespace Tolva::GainRescaleFill
