/*
 * Writes edited metadata into the songs' files and then brings the songs and the library in line
 * with the outcome. write() plans one edit per song on the main thread, writes the files on the
 * rewrite queue and returns to the main queue to apply the results. The three stages share one
 * plan and touch it one after another, so it needs no lock. A song changes in memory only if its
 * file was written or it needs no file write. Stamps, artwork and stored rows follow for the songs
 * whose files were written.
 */
#include "TolvaCore/Metadata/MetadataSongWriter.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Metadata/TagValues.h"

#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <algorithm>
#include <limits>

namespace Tolva {

namespace {

// Songs hold 0 for "no number", while edits use the no-number value; this and toSong() convert
// between the two.
qint64 fromSong(int number)
{
    return number <= 0 ? TagValues::noNumber : number;
}

int toSong(qint64 number)
{
    // The no-number value is tested by name, so this does not depend on which number stands for
    // it. A number too large for an int becomes 0 and is not cut down to some other number.
    if (number == TagValues::noNumber || number <= 0)
        return 0;
    return number > std::numeric_limits<int>::max() ? 0 : static_cast<int>(number);
}

// One song's share of the work, filled in on the main thread. The file queue sets only the
// failure, and the main queue reads it afterwards.
struct PlannedWrite {
    SongPtr song;
    MetadataEdit edit;
    QString path;
    bool writesFile = false;
    std::optional<MetadataWriteErrorCode> failure;
};

// Edits that change the artwork a song shows: its own picture, or the album and artist it stands under.
bool touchesArtwork(const std::vector<Metadata::Item>& items)
{
    using Metadata::Key;
    return std::any_of(items.begin(), items.end(), [](const Metadata::Item& item) {
        const Key key = item.field.key;
        return key == Key::artwork || key == Key::albumTitle || key == Key::albumArtistName || key == Key::artistName
            || key == Key::isPartOfCompilation;
    });
}

} // namespace

// Copies the fields the edit names to the song and leaves the rest alone. A named field holding
// none is passed on as none. Tags and the picture are not handled here; they concern the file.
void applyMetadataEdit(const MetadataEdit& edit, Song& song)
{
    if (edit.title)
        song.setTitle(*edit.title);
    if (edit.artistName)
        song.setArtistName(*edit.artistName);
    if (edit.albumArtistName)
        song.setAlbumArtistName(*edit.albumArtistName);
    if (edit.albumTitle)
        song.setAlbumTitle(*edit.albumTitle);
    if (edit.genre)
        song.setGenre(*edit.genre);
    if (edit.composer)
        song.setComposer(*edit.composer);
    if (edit.lyrics)
        song.setPlainLyrics(*edit.lyrics);
    if (edit.yearReleased) {
        // Only years from 1 up to the largest int are kept; 0, a negative or a larger one leaves
        // the song without a year.
        const auto& year = *edit.yearReleased;
        song.setYearReleased(year && *year > 0 && *year <= std::numeric_limits<int>::max()
                                 ? std::optional<int>(static_cast<int>(*year))
                                 : std::nullopt);
    }
    if (edit.track) {
        // Number and count are set together, so an edit of "3" also resets the count to 0.
        song.setAlbumTrackNumber(toSong(edit.track->first));
        song.setAlbumTrackCount(toSong(edit.track->second));
    }
    if (edit.disc) {
        song.setDiscNumber(toSong(edit.disc->first));
        song.setDiscCount(toSong(edit.disc->second));
    }
    if (edit.partOfCompilation)
        song.setPartOfCompilation(*edit.partOfCompilation);
    if (edit.normalizationGainDb)
        song.setNormalizationGainDb(*edit.normalizationGainDb);
}

// The library is held weakly, so a write in progress does not keep it alive; the writer is shared,
// because the queued work still needs it.
MetadataSongWriter::MetadataSongWriter(std::weak_ptr<Library> library, std::shared_ptr<MetadataWriter> writer)
    : library_(std::move(library)), writer_(std::move(writer))
{
}

void MetadataSongWriter::write(const std::vector<Metadata::Item>& items, const SongList& songs, Completion completion,
                               const QVariantMap& extraTags)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // The completion runs here too, with no failures, so callers can rely on it.
    if (items.empty()) {
        VeskKitCore::onMainQueue([completion] { completion({}); });
        return;
    }
    // Planned on the main thread, where the songs are read.
    auto plan = std::make_shared<std::vector<PlannedWrite>>();
    for (const SongPtr& song : songs) {
        // Each song gets its own edit, because the marker in a number pair stands for that song's
        // number: with the marker and "/12", songs 3 and 7 get "3/12" and "7/12".
        const SongNumbers numbers{fromSong(song->albumTrackNumber()), fromSong(song->albumTrackCount()),
                                  fromSong(song->discNumber()), fromSong(song->discCount())};
        // Filled by position, so the order has to match PlannedWrite. Songs of the system library
        // are not written to a file.
        PlannedWrite planned{song, makeMetadataEdit(items, numbers), song->assetUrl().toLocalFile(),
                             !song->isSystemLibraryItem(), std::nullopt};
        // On a clash the extra tag replaces the edited one. Extra tags reach the file only, since
        // the song is updated from the edit's other fields.
        planned.edit.tags.insert(extraTags);
        plan->push_back(std::move(planned));
    }
    // The queued work captures these copies and not this object, which may be gone before the work
    // runs.
    std::shared_ptr<MetadataWriter> writer = writer_;
    std::weak_ptr<Library> weakLibrary = library_;
    const bool refreshesArtwork = touchesArtwork(items);
    MetadataWriter::fileRewriteQueue().async([plan, writer, weakLibrary, completion, refreshesArtwork] {
        for (PlannedWrite& planned : *plan) {
            if (!planned.writesFile)
                continue;
            try {
                writer->writeEdit(planned.edit, planned.path);
            } catch (const MetadataWriteError& error) {
                // Noted per song, so a file that cannot be written does not stop the ones after
                // it.
                planned.failure = error.code();
            }
        }
        VeskKitCore::onMainQueue([plan, weakLibrary, completion, refreshesArtwork] {
            std::vector<SongWriteFailure> failures;
            SongList stored;
            // Locked only now, after the files are written. If the library is gone, the songs are
            // still updated and the completion still runs; stamps, artwork and stored rows are
            // skipped.
            const std::shared_ptr<Library> library = weakLibrary.lock();
            for (PlannedWrite& planned : *plan) {
                if (planned.failure) {
                    failures.push_back(SongWriteFailure{planned.song, *planned.failure});
                    // The song keeps its old values, in step with the file that did not take the
                    // edit.
                    continue;
                }
                applyMetadataEdit(planned.edit, *planned.song);
                // System library songs take the edit in memory only and go no further: no stamp,
                // no artwork refresh, no stored row.
                if (!planned.writesFile)
                    continue;
                stored.push_back(planned.song);
                // An edit of the gain alone has no stamped keys, so there is nothing to stamp.
                if (library && library->neighbours().flagCloudSync && !planned.edit.stampedKeys.isEmpty())
                    library->neighbours().flagCloudSync->stampFieldVersion(planned.edit.stampedKeys,
                                                                                    planned.song->identifier());
            }
            // Comes after the loop, when the songs already carry their new album and artist names
            // and the files their new picture.
            if (library && !stored.empty() && refreshesArtwork)
                library->neighbours().artwork->refreshArtwork(stored);
            if (library && !stored.empty()) {
                // The callback holds the library weakly, so that waiting for the store does not
                // keep it alive.
                std::weak_ptr<Library> announcing = library;
                library->mirror().mirrorUpsertAsync(stored, [announcing, stored](const std::optional<LibraryError>& failure) {
                    const auto current = announcing.lock();
                    if (!current)
                        return;
                    // The files hold the edit and their stored rows do not: the user is told.
                    if (failure)
                        current->changes().reportWriteFailure(stored, *failure);
                    else
                        current->changes().noteChange(LibraryChangePayload::ChangeKind::fullRefresh);
                });
            }
            // Not held back until the rows are stored, so the list names only files that could not
            // be written. A failure to store the rows is reported through the library's changes.
            completion(std::move(failures));
        });
    });
}

} // namespace Tolva
