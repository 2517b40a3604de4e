/*
 * Queues each change of a song's lyrics as one job on the mirror's database queue. A save of both
 * kinds already holds the whole new row, so the choice between upsert and delete is made before
 * queuing. A save of one kind depends on what is stored, so it makes that choice inside the job,
 * after merging. Both choices go by the same test for having no lyrics.
 */
#include "TolvaCore/Library/Stores/LyricsStorage.h"

#include "TolvaCore/Library/Changes/LibraryMirror.h"

#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"

namespace Tolva {

namespace {

// The stored lyrics with the given kind replaced: written whole, or deleted when none are left.
void mergeIntoStored(LibraryDatabase& database, const QString& songID, const std::optional<QString>& plain,
                     const std::optional<TimedLyrics>& timed, LyricsStorage::Parts parts)
{
    // The stored row is read inside the queued job, not when the save was asked for, so it already
    // holds the song's earlier queued writes.
    database.write("lyrics merge", [&](SQLite::Database& db) {
        const std::optional<LyricsRecord> stored = LyricsRows::fetchLyrics(db, songID);
        // Only the kind left out by `parts` comes from the stored row. An absent value of the
        // saved kind clears it: with plain and timed lyrics stored, a plainOnly save of no text
        // leaves a row with the timed lyrics alone.
        const std::optional<QString> mergedPlain =
            parts == LyricsStorage::Parts::timedOnly ? (stored ? stored->plain : std::nullopt) : plain;
        const std::optional<TimedLyrics> mergedTimed =
            parts == LyricsStorage::Parts::plainOnly ? (stored ? stored->timedLyrics() : std::nullopt) : timed;
        if (LyricsStorage::hasNoLyrics(mergedPlain, mergedTimed)) {
            database.lyrics().deleteLyrics(songID);
            return;
        }
        LyricsRecord record(songID, mergedPlain, mergedTimed);
        // Timed lyrics that are kept are kept as stored, even when their text does not decode.
        if (parts == LyricsStorage::Parts::plainOnly && stored)
            record.timedJSON = stored->timedJSON;
        database.lyrics().saveLyricsRecord(record);
    });
}

} // namespace

LyricsStorage::LyricsStorage(LibraryMirror& mirror) : mirror_(mirror) {}

bool LyricsStorage::hasNoLyrics(const std::optional<QString>& plain, const std::optional<TimedLyrics>& timedLyrics)
{
    // An empty text counts as an absent one, so clearing the text field does not leave an empty
    // row behind.
    return (!plain || plain->isEmpty()) && (!timedLyrics || timedLyrics->isEmpty());
}

void LyricsStorage::save(const QString& songID, const std::optional<QString>& plain,
                         const std::optional<TimedLyrics>& timedLyrics, Parts parts, WriteCompletion completion)
{
    // The job may run after the caller's arguments are gone; `[=]` copies the strings and lyrics
    // themselves, although the parameters are references.
    if (parts != Parts::plainAndTimed) {
        mirror_.performOnDatabaseQueue(
            QStringLiteral("lyrics upsert"),
            [=](LibraryDatabase& database) { mergeIntoStored(database, songID, plain, timedLyrics, parts); },
            std::move(completion));
        return;
    }
    if (hasNoLyrics(plain, timedLyrics)) {
        deleteLyrics(songID, std::move(completion));
        return;
    }
    mirror_.performOnDatabaseQueue(
        QStringLiteral("lyrics upsert"),
        [record = LyricsRecord(songID, plain, timedLyrics)](LibraryDatabase& database) { database.lyrics().saveLyricsRecord(record); },
        std::move(completion));
}

void LyricsStorage::deleteLyrics(const QString& songID, WriteCompletion completion)
{
    mirror_.performOnDatabaseQueue(
        QStringLiteral("lyrics delete"), [songID](LibraryDatabase& database) { database.lyrics().deleteLyrics(songID); },
        std::move(completion));
}

} // namespace Tolva
