#pragma once

// The shared ground of the library's write tests: a temporary home with a library folder, virtual
// time, a library on a database file in that home, and recording stand-ins for the neighbours.

#include "LibraryTestFixture.h"
#include "Support/KeptAlerts.h"
#include "Support/TemporaryHome.h"
#include "Support/VirtualTime.h"

#include "TolvaCore/Foundation/Archives/ArchivableSong.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/LibraryStateForTests.h"

#include "TolvaKernel/KernelStorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace LibraryWritesTesting {

using namespace Tolva;

// Sets the streamed count and leaves every other field at its default; streamed(0) is what
// ScriptedUpdateHelper answers until a test replaces it.
inline LibraryUpdateContainer streamed(int count)
{
    LibraryUpdateContainer container;
    container.streamedFileDeltaCount = count;
    return container;
}

inline LibraryUpdateContainer importing(SongList songs)
{
    LibraryUpdateContainer container;
    container.importedSongs = std::move(songs);
    return container;
}

inline LibraryUpdateContainer keeping(std::vector<QUrl> urls)
{
    LibraryUpdateContainer container;
    container.otherExistingURLs = std::move(urls);
    return container;
}

// Only this one request is set; the others keep their defaults. ScriptedUpdateHelper drops it
// again in resetAfterUpdate.
inline LibraryUpdateHelping::UserRequests intentionalFolderChange(bool intentional)
{
    LibraryUpdateHelping::UserRequests requests;
    requests.intentionalFolderChange = intentional;
    return requests;
}

inline PlaylistRecord playlistRow(const QString& id, const QString& name, const QString& type, const QDateTime& modified)
{
    PlaylistRecord record;
    record.id = id;
    record.name = name;
    record.type = type;
    record.lastModified = modified;
    return record;
}

// Answers every request with the preset outcome, a success unless a test changes it. The mutex
// allows a backup to be asked for on one thread while another calls count.
class RecordingBackups final : public LibraryBackingUp {
public:
    Outcome createBackupIfNeeded(Trigger trigger) override
    {
        std::lock_guard lock(mutex);
        triggers.push_back(trigger);
        // The hook runs after the trigger is recorded and with the mutex still held, so it must
        // not call count or ask for another backup: std::mutex is not recursive.
        if (onBackup)
            onBackup();
        return outcome;
    }
    int count()
    {
        std::lock_guard lock(mutex);
        return static_cast<int>(triggers.size());
    }

    std::mutex mutex;
    Outcome outcome{Outcome::Kind::success, {}};
    std::vector<Trigger> triggers;
    std::function<void()> onBackup;
};

// Answers each update with `container`, or never when it holds none.
class ScriptedUpdateHelper final : public LibraryUpdateHelping {
public:
    void setFinalContainerReady(std::function<void(const LibraryUpdateContainer&)> handler) override { handler_ = handler; }
    void startMonitoringIfEnabled() override { ++monitorStarts; }
    void stopMonitoringIfActive() override { ++monitorStops; }
    void updateLibrary() override
    {
        // Counted before the possible throw, so an update that fails to start still shows in
        // updates.
        ++updates;
        if (failToStart)
            throw std::runtime_error("no scanner");
        // The handler runs inside this call, so the result arrives before updateLibrary returns.
        // With no container, nothing arrives unless a test calls deliver itself.
        if (container)
            deliver(*container);
    }
    // Needs a handler set beforehand, since calling an empty std::function throws
    // std::bad_function_call.
    void deliver(const LibraryUpdateContainer& result) { handler_(result); }
    UserRequests userRequests() const override { return requests_.userRequests(); }
    void setUserRequests(const UserRequests& requests) override { requests_.setUserRequests(requests); }
    // mutex_ is private, so a test reads progress without the lock and should do so only once the
    // library has settled.
    void reportPhaseProgress(LibraryUpdatePhase phase, double fraction) override
    {
        std::lock_guard lock(mutex_);
        progress.emplace_back(phase, fraction);
    }
    // Puts default requests back, so an intentional folder change marked for one update does not
    // carry over to the next.
    void resetAfterUpdate() override
    {
        ++resets;
        setUserRequests({});
    }

    std::optional<LibraryUpdateContainer> container = streamed(0);
    bool failToStart = false;
    std::atomic<int> updates{0};
    std::atomic<int> resets{0};
    std::atomic<int> monitorStarts{0};
    std::atomic<int> monitorStops{0};
    std::vector<std::pair<LibraryUpdatePhase, double>> progress;

private:
    mutable std::mutex mutex_;
    std::function<void(const LibraryUpdateContainer&)> handler_;
    DetachedUpdateHelper requests_; // keeps the request flags under its own lock
};

// Counts pushes without sending anything, and keeps each stamp's fields and song ID together in
// call order.
class RecordingFlagSync final : public FlagCloudSyncing {
public:
    void schedulePush() override { ++pushes; }
    void stampFieldVersion(const QStringList& fields, const QString& songID) override
    {
        std::lock_guard lock(mutex);
        stamps.emplace_back(fields, songID);
    }
    std::mutex mutex;
    std::atomic<int> pushes{0};
    std::vector<std::pair<QStringList, QString>> stamps;
};

// The first two tallies count songs, not calls: invalidating lists of 3 and 2 songs leaves
// invalidated at 5. Only clears counts calls.
class RecordingArtwork final : public ArtworkCaching {
public:
    void invalidateArtwork(const SongList& songs) override { invalidated += static_cast<int>(songs.size()); }
    void clearAll() override { ++clears; }
    void refreshArtwork(const SongList& songs) override { refreshed += static_cast<int>(songs.size()); }
    std::atomic<int> invalidated{0};
    std::atomic<int> refreshed{0};
    std::atomic<int> clears{0};
};

// Answers before confirmDeletion returns, so whatever the caller does on a yes or no happens
// within the same call. The request is recorded first and can be inspected even then.
class AnsweringConfirmation final : public DeleteConfirming {
public:
    void confirmDeletion(const DeleteConfirmationRequest& request, std::function<void(bool)> answer) override
    {
        requests.push_back(request);
        answer(confirm);
    }
    bool confirm = true;
    std::vector<DeleteConfirmationRequest> requests;
};

class ScriptedSubscriptions final : public LibrarySubscriptions {
public:
    std::vector<SubscribedDelivery> subscribedDeliveries(const SongList& songs) override
    {
        std::vector<SubscribedDelivery> found;
        // Keeps the order of the songs asked about. While deliveredIDs is empty, as it starts, no
        // song counts as delivered.
        for (const SongPtr& song : songs)
            if (deliveredIDs.contains(song->identifier()))
                found.push_back({song, QStringLiteral("peer")});
        return found;
    }
    // The same names come back whatever deliveries are passed, so they need not match the "peer"
    // used above.
    QStringList sourceDisplayNames(const std::vector<SubscribedDelivery>&) override { return names; }
    void recordExclusion(const std::vector<SubscribedDelivery>& deliveries) override
    {
        excluded += static_cast<int>(deliveries.size());
    }
    QSet<QString> deliveredIDs;
    QStringList names{QStringLiteral("Alice's Laptop"), QStringLiteral("Den")};
    int excluded = 0;
};

// The real trash, except for the paths it is told to refuse.
class RefusingTrash final : public LibraryFileRemoving {
public:
    bool moveToTrash(const QString& path, QString* failure) override
    {
        // Only the last path component is compared, so refusing "a.mp3" refuses it in every
        // folder. The caller must pass a valid failure pointer, as it is written without a check.
        if (refused.contains(QFileInfo(path).fileName())) {
            *failure = QStringLiteral("permission denied");
            return false;
        }
        return real.moveToTrash(path, failure);
    }
    void removeEmptyArtistFolders(const QString& file, const QString& folder) override
    {
        real.removeEmptyArtistFolders(file, folder);
    }
    TrashFileRemover real;
    QSet<QString> refused;
};

class LibraryWritesTest : public ::testing::Test {
protected:
    LibraryWritesTest()
    {
        libraryFolder = home.musicFolder() + QStringLiteral("/Tolva");
        QDir().mkpath(libraryFolder);
        // The provider is static, outlives the fixture and captures this, so the destructor has to
        // replace it with an empty one.
        KernelStorage::setMusicFolderProvider([this]() -> std::optional<QUrl> { return QUrl::fromLocalFile(libraryFolder); });
        neighbours.backups = [this] { return backups; };
        neighbours.updateHelper = [this](Library&, SystemLibraryUpdating&) { return updateHelper; };
        neighbours.flagCloudSync = [this] { return flagSync; };
        neighbours.artwork = [this] { return artwork; };
        neighbours.deleteConfirmation = [this] { return confirmation; };
        neighbours.alerts = [this] { return alerts; };
        neighbours.subscriptions = [this] { return subscriptions; };
        neighbours.fileRemover = [this] { return trash; };
    }

    ~LibraryWritesTest() override
    {
        // A test that never called makeLibrary has no library, and settle would dereference a null
        // pointer.
        if (library) {
            settle();
            // Members are destroyed in reverse order, which would end access before library.
            // Resetting here gives the library up while access and the folder provider are still
            // in place.
            library.reset();
        }
        KernelStorage::setMusicFolderProvider({});
    }

    QString databasePath() const { return home.dataFolder() + QStringLiteral("/Tolva Library.sqlite"); }

    // A library as the program makes it, its first update finished.
    void makeLibrary()
    {
        library = Library::create(LibraryConfiguration{
            .location = LibraryDatabase::Location::onDisk(databasePath()), .testingMode = false, .requestingUpdate = false, .beforeOpening = {}},
            neighbours, access.holder());
        // Connected before settle, so changes announced while the new library settles are recorded
        // too. A test interested only in its own change clears announcements first.
        QObject::connect(&library->events(), &LibraryEvents::changed, &receiver,
                         [this](const LibraryChangePayload& payload) { announcements.push_back(payload); });
        settle();
    }

    // Runs everything queued until nothing moves: the database and update queues and the main queue.
    void settle()
    {
        // Each round empties the library's queues and then runs what they posted to the main
        // queue; work that this sends back is taken by the next round. A chain of more than four
        // such exchanges needs another settle.
        for (int round = 0; round < 4; ++round) {
            LibraryTesting::drainLibraryQueues(*library);
            time.runPending();
        }
    }

    std::shared_ptr<LibraryDatabase> database() { return library->database(); }

    // A stored song whose file exists in the library folder (unless told otherwise).
    SongRecord storedSong(const QString& relativePath, bool withFile = true)
    {
        // Nothing is saved here: the caller gets a record and has to store it, as storeSongs does.
        SongRecord record;
        record.id = relativePath;
        record.filename = relativePath;
        record.assetURL = QUrl::fromLocalFile(libraryFolder + u'/' + relativePath).toString(QUrl::FullyEncoded);
        // baseName stops at the first dot, so "Artists/A/song0.mp3" gives the title "song0" and
        // "a.b.mp3" would give "a".
        record.title = QFileInfo(relativePath).baseName();
        record.albumArtistName = QStringLiteral("Artist");
        record.albumTitle = QStringLiteral("Album");
        // A fixed date keeps results independent of the clock, but it is the same for every song,
        // so a test about date order must set its own.
        record.dateAdded = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
        record.dateImported = record.dateAdded;
        if (withFile)
            writeFile(relativePath);
        return record;
    }

    // storeSongs(2) stores Artists/A/song0.mp3 and Artists/A/song1.mp3 and returns those IDs in
    // that order. Numbering restarts at 0 on each call, so adding further songs takes another
    // prefix.
    std::vector<QString> storeSongs(int count, const QString& prefix = QStringLiteral("Artists/A/song"), bool withFiles = true)
    {
        std::vector<SongRecord> records;
        std::vector<QString> ids;
        for (int index = 0; index < count; ++index) {
            // The second arg call also sees the inserted prefix, so the prefix must not contain a
            // marker such as %1.
            records.push_back(storedSong(QStringLiteral("%1%2.mp3").arg(prefix).arg(index), withFiles));
            ids.push_back(records.back().id);
        }
        // The records are captured by reference, which relies on onDatabaseQueue returning only
        // after the work has run.
        LibraryTesting::onDatabaseQueue(*library, [&] { database()->writes().saveSongRecords(records); });
        LibraryTesting::bumpEntityVersion(*library);
        return ids;
    }

    // Holds five bytes of text, not playable audio, and overwrites a file already there. A failed
    // ASSERT_TRUE returns from this function only, so the calling test carries on with the failure
    // recorded.
    void writeFile(const QString& relativePath)
    {
        const QString path = libraryFolder + u'/' + relativePath;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("audio");
    }

    // Writes the file but stores no row. Wrapped by importing, the song can be delivered as the
    // result of an update.
    ArchivableSongPtr importedSong(const QString& relativePath)
    {
        writeFile(relativePath);
        Song::Parameters parameters;
        parameters.assetUrl = QUrl::fromLocalFile(libraryFolder + u'/' + relativePath);
        parameters.title = QFileInfo(relativePath).baseName();
        parameters.albumArtistName = QStringLiteral("Artist");
        parameters.albumTitle = QStringLiteral("Album");
        return ArchivableSong::make(parameters, relativePath, false);
    }

    qint64 rowCount() { return database()->utility().songCount(); }

    // The library folder out of reach, as when its drive is not mounted.
    void loseLibraryFolder()
    {
        // The provider still names a folder, but one the fixture never creates. The real library
        // folder and the database stay untouched on disk.
        KernelStorage::setMusicFolderProvider(
            [this]() -> std::optional<QUrl> { return QUrl::fromLocalFile(home.path() + QStringLiteral("/unmounted")); });
    }

    // Declared first and so destroyed last: the temporary files outlast the other members.
    TestSupport::TemporaryHome home;
    TestSupport::VirtualTime time;
    QString libraryFolder;
    std::shared_ptr<RecordingBackups> backups = std::make_shared<RecordingBackups>();
    std::shared_ptr<ScriptedUpdateHelper> updateHelper = std::make_shared<ScriptedUpdateHelper>();
    std::shared_ptr<RecordingFlagSync> flagSync = std::make_shared<RecordingFlagSync>();
    std::shared_ptr<RecordingArtwork> artwork = std::make_shared<RecordingArtwork>();
    std::shared_ptr<AnsweringConfirmation> confirmation = std::make_shared<AnsweringConfirmation>();
    std::shared_ptr<TestSupport::KeptAlerts> alerts = std::make_shared<TestSupport::KeptAlerts>();
    std::shared_ptr<ScriptedSubscriptions> subscriptions = std::make_shared<ScriptedSubscriptions>();
    std::shared_ptr<RefusingTrash> trash = std::make_shared<RefusingTrash>();
    LibraryNeighbourFactories neighbours; // what makeLibrary's library is made with
    std::vector<LibraryChangePayload> announcements;
    QObject receiver; // of the library's changes
    std::shared_ptr<Library> library;
    LibraryTesting::InstalledLibraryAccess access;
};

} // namespace LibraryWritesTesting
