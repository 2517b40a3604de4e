// Each write, then each sync, of the library database failing in turn during an import, a tag edit, a playlist save
// and a restore.
#include "Import/ImportTestSupport.h"
#include "Maintenance/MaintenanceTestSupport.h"
#include "Support/FailingFileSystem.h"

#include "TolvaCore/Maintenance/LibraryBackupManager.h"
#include "TolvaCore/Metadata/MetadataSongWriter.h"
#include "TolvaKernel/Database/DatabasePool.h"
#include "TolvaKernel/Database/WalCheckpointer.h"

#include "Support/EventLoop.h"

#include <SQLiteCpp/Database.h>

#include <sqlite3.h>

#include <algorithm>
#include <functional>

using namespace Tolva;

namespace WriteFailureSweeping {

using TestSupport::FailingFileSystem;

// Far more than any of the operations takes: the sweep ends at the first run the failure misses.
constexpr int sweepLimit = 300;

QString databasePathIn(const TestSupport::TemporaryHome& home)
{
    return home.dataFolder() + QStringLiteral("/Tolva Library.sqlite");
}

// The file's own verdict, read past the library (the failure layer is disarmed by then) on a connection
// with the library's collations, which its indexes name.
std::string integrityOf(const QString& path)
{
    try {
        SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE);
        LibraryDatabase::prepareConnection(db);
        return db.execAndGet("PRAGMA integrity_check").getString();
    } catch (const std::exception& error) {
        return error.what();
    }
}

std::vector<QString> sortedSongIDs(const Library& library)
{
    std::vector<QString> ids = library.database()->lookups().allSongIDs();
    std::sort(ids.begin(), ids.end());
    return ids;
}

void settle(Library& library)
{
    library.waitForQueuedWrites();
    library.updateOperations().drain();
    library.search().waitForPreparation();
    library.waitForQueuedWrites();
    // Whether a failure was told is read next: its hop to the main queue must have run, however loaded.
    EXPECT_TRUE(TestSupport::processMainQueueTurns());
    TestSupport::processEventsFor(std::chrono::milliseconds(10));
}

// One run of an operation under an armed failure: what the caller was told and what the library holds.
struct Outcome {
    bool reported = false;
    bool changed = false;   // the library holds the operation's whole result
    bool unchanged = false; // the library holds exactly what it held before
};

class WriteFailureSweepTest : public ::testing::TestWithParam<FailingFileSystem::Operation> {
protected:
    // Runs `operation` with the Nth write (or sync) failing, N = 1, 2, ... until a run the failure
    // misses: each failure is reported, leaves a sound file and either all of the change or none.
    void sweep(const std::function<Outcome(TestSupport::TemporaryHome&)>& operation)
    {
        for (int nth = 1; nth <= sweepLimit; ++nth) {
            SCOPED_TRACE(::testing::Message() << "failing operation " << nth);
            TestSupport::TemporaryHome home;
            armedAt_ = nth;
            const Outcome run = operation(home);
            files_.disarm();
            const bool fired = files_.fired();
            EXPECT_EQ(run.reported, fired);
            EXPECT_TRUE(run.changed != run.unchanged) << "changed " << run.changed << ", unchanged " << run.unchanged;
            EXPECT_EQ(integrityOf(databasePathIn(home)), "ok");
            if (!fired) {
                EXPECT_TRUE(run.changed);
                // A commit in write-ahead mode at NORMAL syncs nothing: a sync sweep may find none.
                if (GetParam() == FailingFileSystem::Operation::write) {
                    EXPECT_GT(nth, 1) << "the operation never reached the database";
                }
                return;
            }
        }
        ADD_FAILURE() << "the sweep did not end";
    }

    // Called by each operation right before the step under test. The background checkpoint sits the run
    // out: it races the step for the log the step writes and for the armed failure, and a failed background
    // checkpoint is harmless and told to no one, so a failure it took would be counted against the step.
    void arm(Library& library)
    {
        holdCheckpoints(library);
        files_.arm(GetParam(), armedAt_);
    }
    static void holdCheckpoints(Library& library)
    {
        if (WalCheckpointer* checkpointer = library.database()->dbQueue().checkpointer())
            checkpointer->stop();
    }

    FailingFileSystem files_{QStringLiteral("Tolva Library.sqlite")};
    LibraryTesting::InstalledLibraryAccess access; // follows the library of the run
    int armedAt_ = 0;
};

} // namespace WriteFailureSweeping

using namespace WriteFailureSweeping;

// The songs and the rows of their copies are one write: any failure leaves neither and is in the summary.
TEST_P(WriteFailureSweepTest, Import)
{
    sweep([this](TestSupport::TemporaryHome& home) {
        auto library = Library::makeForTesting({}, LibraryDatabase::Location::onDisk(databasePathIn(home)));
        access.hold(library);
        auto importer = LocalFileImporter::make(library);
        const QString incoming = home.path() + QStringLiteral("/Incoming");
        for (const char* name : {"/one.flac", "/two.flac", "/three.flac"})
            ImportTesting::copyFixture(incoming + QLatin1String(name));
        settle(*library);

        arm(*library);
        const LocalFileImporter::Summary summary = importer->importNow({incoming});
        importer->drain();
        settle(*library);
        files_.disarm();

        Outcome run;
        run.reported = summary.failure.has_value();
        const std::vector<QString> ids = sortedSongIDs(*library);
        run.changed = ids == std::vector<QString>{QStringLiteral("one.flac"), QStringLiteral("three.flac"), QStringLiteral("two.flac")};
        run.unchanged = ids.empty();
        importer->stop();
        importer.reset();
        library.reset();
        return run;
    });
}

// The file takes the edit first; its row follows, and a row that could not be stored is told.
TEST_P(WriteFailureSweepTest, TagEdit)
{
    sweep([this](TestSupport::TemporaryHome& home) {
        const QString name = QStringLiteral("tagged.flac");
        ImportTesting::copyFixture(MaintenanceTesting::musicFolder() + QLatin1Char('/') + name);
        const SongPtr song = MaintenanceTesting::songAt(name, QStringLiteral("Old"));
        auto library = Library::makeForTesting({song}, LibraryDatabase::Location::onDisk(databasePathIn(home)));
        access.hold(library);
        settle(*library);
        bool reported = false;
        QObject receiver;
        QObject::connect(&library->events(), &LibraryEvents::writeFailed, &receiver, [&reported] { reported = true; });
        const auto files = std::make_shared<MetadataWriter>();

        arm(*library);
        std::optional<std::vector<SongWriteFailure>> fileFailures;
        MetadataSongWriter(library, files).write({Metadata::Item{Metadata::Field::of(Metadata::Key::title), QStringLiteral("New")}}, {song},
                                                 [&](std::vector<SongWriteFailure> failed) { fileFailures = std::move(failed); });
        EXPECT_TRUE(TestSupport::processEventsUntil([&] { return fileFailures.has_value(); }));
        settle(*library);
        files_.disarm();

        Outcome run;
        run.reported = reported;
        EXPECT_TRUE(fileFailures && fileFailures->empty()) << "the file itself took the edit";
        const auto stored = library->database()->lookups().songRecord(name);
        run.changed = stored && stored->title == QStringLiteral("New");
        run.unchanged = stored && stored->title == QStringLiteral("Old");
        library.reset();
        return run;
    });
}

TEST_P(WriteFailureSweepTest, PlaylistSave)
{
    sweep([this](TestSupport::TemporaryHome& home) {
        const SongList songs{MaintenanceTesting::songAt(QStringLiteral("a.mp3"), QStringLiteral("A")),
                             MaintenanceTesting::songAt(QStringLiteral("b.mp3"), QStringLiteral("B"))};
        auto library = Library::makeForTesting(songs, LibraryDatabase::Location::onDisk(databasePathIn(home)));
        access.hold(library);
        settle(*library);
        LibraryDatabase& database = *library->database();
        const auto record = [](const char* id, const char* name, qint64 order) {
            return PlaylistRecord{.id = QString::fromLatin1(id), .name = QString::fromLatin1(name), .type = QStringLiteral("user"),
                                  .lastModified = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC), .orderIndex = order};
        };
        const std::vector<QString> ids = sortedSongIDs(*library);
        LibraryTesting::onDatabaseQueue(*library, [&] {
            database.playlists().replacePlaylists(QStringLiteral("user"), {record("old", "Old", 0)}, {{QStringLiteral("old"), {ids.front()}}});
        });
        const auto before = database.playlists().fetchPlaylists();

        arm(*library);
        bool reported = false;
        LibraryTesting::onDatabaseQueue(*library, [&] {
            try {
                database.playlists().replacePlaylists(QStringLiteral("user"), {record("new", "New", 0), record("other", "Other", 1)},
                                                      {{QStringLiteral("new"), ids}, {QStringLiteral("other"), {ids.back()}}});
            } catch (const std::exception&) {
                reported = true;
            }
        });
        files_.disarm();

        Outcome run;
        run.reported = reported;
        const auto after = database.playlists().fetchPlaylists();
        run.unchanged = after == before;
        run.changed = after.size() == 2 && after[0].record.id == QStringLiteral("new") && after[0].songIDs == ids &&
                      after[1].songIDs == std::vector<QString>{ids.back()};
        settle(*library);
        library.reset();
        return run;
    });
}

// A restore that cannot fold the live library's log into its file is called off: the library keeps its database.
TEST_P(WriteFailureSweepTest, Restore)
{
    sweep([this](TestSupport::TemporaryHome& home) {
        const QString path = databasePathIn(home);
        auto library = Library::makeForTesting({MaintenanceTesting::songAt(QStringLiteral("a.mp3"), QStringLiteral("A"))},
                                               LibraryDatabase::Location::onDisk(path));
        access.hold(library);
        settle(*library);
        LibraryBackupManager manager(home.dataFolder() + QStringLiteral("/Library Backups"), [&library] { return library; });
        const BackupEntry snapshot = *manager.createBackup(BackupTrigger::manual).entry;
        // Held from before the write: an idle checkpoint on a loaded machine would leave the restore no log.
        holdCheckpoints(*library);
        LibraryTesting::onDatabaseQueue(*library, [&] {
            library->database()->writes().saveSongs(
                {MaintenanceTesting::songAt(QStringLiteral("b.mp3"), QStringLiteral("B"))}, false);
        });
        // The log that write left is the restore's to take back into the file before it swaps the file.
        arm(*library);
        bool reported = false;
        try {
            manager.restore(snapshot, path);
        } catch (const std::exception&) {
            reported = true;
        }
        files_.disarm();

        Outcome run;
        run.reported = reported;
        if (library->isAwaitingRestoreRestart()) {
            library.reset();
            auto reopened = Library::makeForTesting({}, LibraryDatabase::Location::onDisk(path));
            access.hold(reopened);
            settle(*reopened);
            run.changed = sortedSongIDs(*reopened) == std::vector<QString>{QStringLiteral("a.mp3")};
            reopened.reset();
        } else {
            run.unchanged = sortedSongIDs(*library) == std::vector<QString>{QStringLiteral("a.mp3"), QStringLiteral("b.mp3")};
            settle(*library);
            library.reset();
        }
        return run;
    });
}

INSTANTIATE_TEST_SUITE_P(LibraryDatabase, WriteFailureSweepTest,
                         ::testing::Values(FailingFileSystem::Operation::write, FailingFileSystem::Operation::sync),
                         [](const ::testing::TestParamInfo<FailingFileSystem::Operation>& info) {
                             return std::string(info.param == FailingFileSystem::Operation::write ? "EachWrite" : "EachSync");
                         });
