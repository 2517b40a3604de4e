#pragma once

#include "Support/TemporaryHome.h"
#include "Support/VirtualTime.h"

#include "TolvaCore/Library/HeldLibraryAccess.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/LibraryInternals.h"
#include "TolvaCore/Library/LibraryStateForTests.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Logging/Logging.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace LibraryTesting {

// A row of `songs` with the required fields filled; tests set the rest.
inline Tolva::SongRecord songRow(const QString& id, const QString& title = QString())
{
    Tolva::SongRecord row;
    row.id = id;
    row.assetURL = QStringLiteral("file:///music/") + id;
    if (!title.isEmpty())
        row.title = title;
    row.dateAdded = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    row.dateImported = row.dateAdded;
    return row;
}

inline Tolva::UserMetadataRecord userRow(const QString& id)
{
    Tolva::UserMetadataRecord row;
    row.songID = id;
    row.lastModified = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    return row;
}

inline QStringList identifiers(const Tolva::SongList& songs)
{
    QStringList result;
    for (const Tolva::SongPtr& song : songs)
        result << song->identifier();
    return result;
}

// Waits for what the library's own queues hold: the database writes, the update operations and the
// search preparation, then the writes those queued.
inline void drainLibraryQueues(Tolva::Library& library)
{
    library.waitForQueuedWrites();
    library.updateOperations().drain();
    library.search().waitForPreparation();
    // Work the library hands the background queue may end by queueing a write.
    VeskKitCore::waitForBackgroundWork();
    library.waitForQueuedWrites();
}

// Runs test set-up on the library's database queue, where every write of the library must run.
template <class F>
decltype(auto) onDatabaseQueue(Tolva::Library& library, F&& work)
{
    return Tolva::libraryContext(library).databaseQueue().sync(std::forward<F>(work));
}

// Archived songs and playlists reach the library it holds, as the launch installs it, while it lives.
class InstalledLibraryAccess {
public:
    InstalledLibraryAccess() { Tolva::LibraryAccess::installForTesting(&access_); }
    ~InstalledLibraryAccess() { Tolva::LibraryAccess::installForTesting(nullptr); }
    InstalledLibraryAccess(const InstalledLibraryAccess&) = delete;
    InstalledLibraryAccess& operator=(const InstalledLibraryAccess&) = delete;

    void hold(const std::shared_ptr<Tolva::Library>& library) { holder_->hold(library); }
    // For Library::create, as the launch hands it over.
    const std::shared_ptr<Tolva::LibraryHolder>& holder() const { return holder_; }

private:
    std::shared_ptr<Tolva::LibraryHolder> holder_ = std::make_shared<Tolva::LibraryHolder>();
    Tolva::HeldLibraryAccess access_{holder_};
};

// A testing library on an in-memory database, in a fresh home, with virtual time.
class LibraryFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        library = Tolva::Library::makeForTesting({}, std::nullopt, neighbours);
        access.hold(library);
        Tolva::libraryContext(*library).logging().setLoggingLevel(VeskKitCore::LoggingLevel::all);
        settle();
    }

    void TearDown() override
    {
        settle();
        library.reset();
    }

    // Runs the work queued on the database queue and the main queue until both are quiet.
    void settle()
    {
        for (int round = 0; round < 4; ++round) {
            if (library)
                drainLibraryQueues(*library);
            time.runPending();
        }
    }

    Tolva::LibraryDatabase& database() { return *library->database(); }

    template <class F>
    decltype(auto) onDatabaseQueue(F&& work)
    {
        return LibraryTesting::onDatabaseQueue(*library, std::forward<F>(work));
    }
    void saveRows(const std::vector<Tolva::SongRecord>& rows)
    {
        onDatabaseQueue([&] { database().writes().saveSongRecords(rows); });
    }
    void saveUser(const Tolva::UserMetadataRecord& row)
    {
        onDatabaseQueue([&] { database().userMetadata().saveUserMetadataRecord(row); });
    }

    // Any SQL on the writer, to break or change the database under the library.
    void execute(const char* sql)
    {
        onDatabaseQueue([&] { database().write("test", [&](SQLite::Database& db) { db.exec(sql); }); });
    }

    // The next read of every versioned cache rebuilds.
    void bumpVersion() { LibraryTesting::bumpEntityVersion(*library); }

    // The songs table disappears from the library's view; every read of it then fails.
    void hideSongsTable() { execute("ALTER TABLE songs RENAME TO songs_away"); }
    void restoreSongsTable() { execute("ALTER TABLE songs_away RENAME TO songs"); }

    TestSupport::TemporaryHome home;
    TestSupport::VirtualTime time;
    // What the fixture's library is made with; a derived fixture fills it before SetUp.
    Tolva::LibraryNeighbourFactories neighbours;
    std::shared_ptr<Tolva::Library> library;
    InstalledLibraryAccess access;
};

} // namespace LibraryTesting
