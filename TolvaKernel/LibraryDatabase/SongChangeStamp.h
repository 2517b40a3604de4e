#pragma once

#include <SQLiteCpp/Database.h>

#include <QByteArray>

namespace Tolva::SongChangeStamp {

// A random value that triggers replace at every write of a song row (song_change_stamp): equal stamps
// mean no song was written between them, even across a restore of an older copy of the library.
// Read inside a read, before what it stamps.
inline QByteArray read(SQLite::Database& db)
{
    return QByteArray::number(static_cast<qlonglong>(db.execAndGet("SELECT stamp FROM song_change_stamp").getInt64()));
}

} // namespace Tolva::SongChangeStamp
