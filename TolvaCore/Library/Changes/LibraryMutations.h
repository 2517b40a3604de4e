#pragma once

#include "TolvaCore/Foundation/LibraryChangePayload.h"
#include "TolvaCore/Library/Context/LibraryContext.h"

#include "TolvaModel/Library/LibraryEntityModificationReason.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace Tolva {

class LibraryEntities;
class LibraryLookups;
class LibraryMirror;
class LibraryChangeNotifications;
class RemovalSafeguard;
class UpdateOperationQueue;

// What became of the files of deleted songs.
struct FileRemovalReport {
    struct Failure {
        QString path;
        QString reason;
    };

    // Nothing was touched: the library folder is missing or unreadable, or the backup taken first failed.
    bool refused = false;
    // Why the backup before the removal failed, when it did.
    QString backupFailure;
    QStringList trashed;
    // Files outside the library folder, left alone (their rows go).
    QStringList skippedOutside;
    // Files that could not be moved to the trash; their songs stay in the library.
    std::vector<Failure> failures;
    // The identifiers of the rows dropped.
    QSet<QString> droppedSongIDs;
};

// Adding, deleting and modifying songs.
class LibraryMutations {
public:
    LibraryMutations(LibraryContext& context, LibraryEntities& entities, LibraryLookups& lookups, LibraryMirror& mirror, LibraryChangeNotifications& changes, RemovalSafeguard& safeguard, UpdateOperationQueue& updateOperations);
    using RemovalReportHandler = std::function<void(const FileRemovalReport&)>;

    // Blocks until the rows are written; throws LibraryError when they could not be (then nothing is
    // announced and the completion does not run). A song already stored keeps its dates added and imported.
    void add(const SongList& songs, const std::function<void()>& completion = {});
    // As add, for songs the caller made and knows are not in the library: each row is inserted at once,
    // without first looking for a stored one to change.
    void addNew(const SongList& songs);
    // addNew in two steps, for a long import that writes as it goes and announces now and then: the rows
    // are written (throws LibraryError when they could not be, as add does) and nothing is announced ...
    // `alongside` writes rows that name the songs in the same transaction: both are stored, or neither.
    using AlongsideWrite = std::function<void(LibraryDatabase& database)>;
    void storeNew(const SongList& songs, const AlongsideWrite& alongside = {});
    // ... until the songs written are announced as one change, once each.
    void announceAdded(const SongList& songs);
    // Main thread: asks the user first; the completion runs when the user answered.
    void deleteSongs(const SongList& songs, const std::function<void()>& completion = {});
    // The same; `answered` tells whether the user chose to delete (false also when nothing could be).
    void deleteSongsAsking(const SongList& songs, std::function<void(bool confirmed)> answered);
    // `finished` gets the report on the main queue once the files were dealt with.
    void deleteWithoutConfirmation(const SongList& songs, RemovalReportHandler finished = {});
    // On the update operation queue. Moves the files inside the library folder to the trash and drops
    // the rows of the songs whose files are gone or lie outside it; a song whose file could not be
    // trashed keeps its row. Refuses everything while the library folder is missing or unreadable.
    FileRemovalReport removeFilesOf(const SongList& songs);
    // False when refused: file-based rows are not dropped while the library folder is missing or
    // unreadable. The rows go on the database queue; the change is announced once they are gone.
    bool dropRowsForMissingFiles(const SongList& songs);
    void deleteSystemLibrarySongs();
    // True when rows were dropped.
    bool reconcileAfterRescan();
    // Called by the songs' setters after a stored flag, counter or lyrics value changed.
    void didModifySong(const SongPtr& song, std::optional<LibraryEntityModificationReason> reason);
    void createUserPlaylist(const QString& title, const SongList& songs);
    // Any thread, once the change is stored.
    void finishSongChange(const QSet<QString>& songIDs, LibraryChangePayload::ChangeKind kind);

    // The texts of the delete question for these songs (those not from the system library).
    struct DeleteQuestion {
        QString title;
        QString message;
    };
    static DeleteQuestion deleteQuestion(const SongList& songs, const std::optional<QString>& subscribedNote);

private:
    static SongList fileBasedOnly(const SongList& songs);
    void addSongs(const SongList& songs, const std::function<void()>& completion, bool knownNew);
    // Writes the rows on the database queue and waits; announces nothing.
    void writeSongs(const SongList& songs, bool knownNew, const AlongsideWrite& alongside = {});
    void queueFileRemoval(const SongList& songs, RemovalReportHandler finished);
    LibraryContext& context_;
    LibraryEntities& entities_;
    LibraryLookups& lookups_;
    LibraryMirror& mirror_;
    LibraryChangeNotifications& changes_;
    RemovalSafeguard& safeguard_;
    UpdateOperationQueue& updateOperations_;
};

} // namespace Tolva
