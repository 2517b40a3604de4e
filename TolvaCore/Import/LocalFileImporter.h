#pragma once

#include "TolvaCore/Import/AudioFiles.h"
#include "TolvaCore/Import/ImportShortfall.h"
#include "TolvaCore/Import/PulledFiles.h"
#include "TolvaCore/Metadata/SongDataContainer.h"

#include "VeskKitCore/Dispatch/SerialQueue.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Tolva {

class ConcurrentSongDataExtractor;
class FileStore;
class Library;

// The service through which audio files enter the library: files and folders opened by the user (the
// command line, a drop, a picker), the staging folders, and files received one by one from a folder
// source or a peer.
//
// Threads: every import runs on the importer's own serial queue ("…import"). Files are read through the
// importer's extractor, whose pool also stores each file as soon as it is read (stores never replace
// one another, FileStore) and makes its song; the import queue takes the stored files, drops duplicates
// against one set of identifiers and adds the songs in batches while the pool goes on. The pool waits
// only when `handOverCapacity` files are waiting, so the extractor serves nothing but the import
// queue. The songs are written to the library as they come and announced in a few large changes
// (AddPacing). The files are read past the metadata cache: a file imported is known by its copy
// afterwards. Callers get their answers on the main queue; the main thread never waits on any of it.
//
// Order of waiting: the import queue waits on the library's database queue for each write of its
// songs (the pool's lead stays bounded by the hand-over); nothing on the database queue ever waits on
// the import queue. A received file does not wait at all: its check, add and provenance are one piece
// of work on the database queue, which hands the outcome back to the import queue.
//
// Consistency: a file's path is noted in the import journal before the file is put there, and a file
// is stored (copied through a temporary name, or moved out of staging) before any row names it, so a
// program stopped at any point leaves no song without its file; the launch removes half-done copies
// and imports what the journal and staging still hold, and importing the same files again adds only
// what is missing. A file found inside the library folder (a folder that holds it was opened) stays
// where it lies: the song the library has of it by that name is kept, or one is added under that name.
class LocalFileImporter : public std::enable_shared_from_this<LocalFileImporter> {
public:
    struct Summary {
        int found = 0;          // audio files found
        int notAudio = 0;       // files opened by name that are not audio: left alone
        int unreadable = 0;     // could not be read as audio: not imported, left where they were
        int stored = 0;         // now in the library folder
        int failedToStore = 0;  // could not be stored: left where they were
        int duplicates = 0;     // already in the library
        int added = 0;          // new songs
        bool listingIncomplete = false; // some folder could not be listed, or a path opened is missing
        // The add failed, the import journal could not be written (nothing more was stored), or there
        // was no library or library folder.
        std::optional<QString> failure;
        // The files skipped: not audio, unreadable, not stored, missing.
        QStringList skipped;
        // The identifiers of the songs the files are now: those added and those already in the library
        // (so a caller can play what was opened).
        std::vector<QString> songIDs;

        ImportShortfall shortfall() const { return {skipped, failure, listingIncomplete}; }
    };
    using SummaryHandler = std::function<void(const Summary&)>;

    static constexpr int batchSize = 50;
    // Stored files waiting for the import queue at most: bounds the memory a slow add lets pile up.
    static constexpr int handOverCapacity = 4000;
    static constexpr const char* organizeKey = "Organize Tolva Folder";

    // The importer keeps its extractor (and so its metadata cache) for its whole life; none: one of its own.
    explicit LocalFileImporter(std::weak_ptr<Library> library, std::shared_ptr<ConcurrentSongDataExtractor> extractor = {});
    ~LocalFileImporter();
    LocalFileImporter(const LocalFileImporter&) = delete;
    LocalFileImporter& operator=(const LocalFileImporter&) = delete;

    // Any thread: files and folders (walked for audio) imported later; `onQueue` runs on the import
    // queue with the summary (for the reads its caller needs next), then `done` on the main queue: one
    // hop there per import.
    void open(const QStringList& paths, SummaryHandler done = {}, SummaryHandler onQueue = {});
    // The whole import on the calling thread (the import queue, a benchmark, a test). An import that
    // skipped files or stopped posts one notice.
    Summary importNow(const QStringList& paths);

    // What became of a received file.
    enum class Delivery {
        added,
        alreadyInLibrary,
        excluded, // the user deleted the song from its source's deliveries: the copy is gone
        skipped,  // not audio, unreadable, not stored or not added (the log says why)
    };
    // One file received into ".tolva-received"; `sourceKey` names the subscription it came from. `done`
    // runs on the import queue. A file a folder source's pull copied names its `origin`, recorded for the
    // song it is added as, or the library's song it already is.
    void importReceivedFile(const QString& path, std::optional<QString> sourceKey, std::function<void(Delivery)> done = {},
                            std::optional<PulledFile> origin = std::nullopt);
    // Refreshes the library once no received file is on its way any more.
    void finishStreamingImportIfIdle();
    // The launch's clean-up: half-done copies go, files left in staging are imported.
    void recoverAfterLaunch(SummaryHandler done = {});

    struct OrganizeResult {
        int moved = 0;
        int failed = 0;
        std::optional<QString> failure;
    };
    // Brings the library folder into the organised layout, later on the import queue; `done` runs on
    // the main queue.
    void organizeLibraryFolder(std::function<void(const OrganizeResult&)> done = {});
    // Organises whenever "Organize Tolva Folder" is turned on (call once, after construction).
    void observePreferences();

    // Staging holds of the folder-source pull: ".tolva-received" is not tidied while one is held.
    void holdReceivedFolder();
    void releaseReceivedFolder();

    // Waits for everything queued so far (tests, benchmarks, shutdown).
    void drain();
    // For quitting, before the library goes: the import under way reads no further file, adds what it
    // stored (the journal keeps the rest for the next launch), and imports asked for later do nothing.
    // Waits for the import queue; not on it.
    void stop();
    VeskKitCore::SerialQueue& queue() { return queue_; }
    bool runsOnOwnQueue() const { return queue_.isCurrent(); }
    // Every importer is made so: work on its queue may hold it.
    static std::shared_ptr<LocalFileImporter> make(std::weak_ptr<Library> library,
                                                   std::shared_ptr<ConcurrentSongDataExtractor> extractor = {});
    ConcurrentSongDataExtractor& extractor() const { return *extractor_; }
    // Called on the import queue after each stored file with the count so far (tests stop a child
    // process at a known point with it).
    void setStoredFileObserver(std::function<void(int)> observer);

    static bool organizes();

private:
    // importNow without the notice.
    Summary run(const QStringList& paths);
    // The audio files (resolved, each once) and, beside each, its stamp where a folder's listing took one.
    QStringList collectAudioFiles(const QStringList& paths, Summary& summary, std::vector<std::optional<SizeAndTime>>& stamps) const;
    std::optional<QString> destinationFor(const FileStore& store, const SongDataContainer& record) const;
    std::optional<SongDataContainer> readOne(const QString& path) const;
    void tidyStaging(const QString& libraryFolder);
    void receive(const QString& path, const std::optional<QString>& sourceKey, const std::function<void(Delivery)>& done,
                 const std::optional<PulledFile>& origin);
    void endStreamingImport(const std::function<void(Delivery)>& done, Delivery delivery);

    std::weak_ptr<Library> library_;
    std::shared_ptr<ConcurrentSongDataExtractor> extractor_;
    VeskKitCore::SerialQueue queue_;
    // Set on the import queue; copied at the start of each import, whose extractor threads call the copy.
    std::function<void(int)> storedObserver_;
    QObject preferencesFollowing_; // the context of the settings' changes
    // Import queue only.
    int streamingInFlight_ = 0;
    bool streamingFinalizePending_ = false;
    // Any thread.
    std::atomic<int> receivedHolds_{0};
    std::atomic<bool> stopped_{false};
};

} // namespace Tolva
