// Pulls from a connected folder: files imported with their origin, deletions mirrored only once the user agrees.
#include "ImportTestSupport.h"

#include "TolvaCore/Import/FolderSourceDownloader.h"
#include "TolvaCore/Import/FolderSubscriptionSessions.h"
#include "TolvaCore/Import/FolderSubscriptions.h"
#include "TolvaCore/Import/PulledFiles.h"
#include "TolvaCore/Import/SyncRecords.h"
#include "TolvaCore/Library/LibraryStateForTests.h"

#include <SQLiteCpp/Statement.h>

#include <QTemporaryDir>

#include <atomic>
#include <future>

using namespace Tolva;
using namespace ImportTesting;

namespace {

// A backup service whose every backup is taken: a mirrored deletion is backed up first.
class TakenBackups final : public LibraryBackingUp {
public:
    // Answers success whatever the trigger and writes nothing, so a deletion that waits for its
    // backup can go ahead.
    Outcome createBackupIfNeeded(Trigger) override { return {Outcome::Kind::success, {}}; }
};

// Adds to ImportFixture a source folder with three songs, registered in FolderSourceStore, and a
// downloader working on the fixture's importer and library. A test stores the relationship with
// subscribe and then brings files in with pull, or makes sessions to go through the whole exchange
// with the user. The sessions pointer stays empty until a test fills it.
class FolderSourcePullTest : public ImportFixture {
protected:
    void SetUp() override
    {
        // Has to come first: the library, importer and home folder used below are set up by the
        // base.
        ImportFixture::SetUp();
        // The neighbours are taken out, changed in one place and put back whole, so the others
        // stay as the base fixture chose them.
        LibraryNeighbours neighbours = library->neighbours();
        neighbours.backups = std::make_shared<TakenBackups>();
        LibraryTesting::setNeighbours(*library, std::move(neighbours));
        sourceFolder = home.path() + QStringLiteral("/Shared");
        for (const QString& name : {QStringLiteral("keep one"), QStringLiteral("keep two"), QStringLiteral("deleted here")})
            copyFixture(sourceFolder + u'/' + name + QStringLiteral(".flac"));
        // Sizes tell files apart: this one is a little longer than the others.
        QFile longer(sourceFolder + QStringLiteral("/deleted here.flac"));
        ASSERT_TRUE(longer.open(QIODevice::Append));
        longer.write(QByteArray(16, '\0'));
        longer.close();
        source = FolderSourceStore::addFolder(sourceFolder);
        ASSERT_TRUE(source);
        downloader = std::make_shared<FolderSourceDownloader>(importer, library);
    }

    void TearDown() override
    {
        // Taken down from the outside in. The sessions were given the downloader, so they go
        // first; draining then lets running pulls finish while the importer and library they use
        // still exist, which the base takes down last. The check for null is needed because gtest
        // runs TearDown even when an assertion ended SetUp early.
        sessions.reset();
        if (downloader)
            downloader->drain();
        downloader.reset();
        ImportFixture::TearDown();
    }

    // The id is fixed, and the key is that of the current source. A test may call this twice, as
    // the mirroring test does to turn mirroring on. With no lastSession the relationship counts as
    // never having had a session, which a later test relies on.
    void subscribe(bool mirror, std::optional<QDateTime> lastSession = std::nullopt)
    {
        SyncRecords::Relationship relationship;
        relationship.id = QStringLiteral("REL");
        relationship.sourceKey = source->sourceKey();
        relationship.displayName = source->displayName;
        relationship.mirrorDeletions = mirror;
        relationship.createdAt = QDateTime::currentDateTimeUtc();
        relationship.lastSessionAt = lastSession;
        // Waits for the write, so the relationship is stored before the caller starts a pull or a
        // session that looks it up.
        library->runOnDatabaseQueueAndWait([&] { SyncRecords::saveRelationship(*library->database(), relationship); });
    }

    void pull(const QStringList& files)
    {
        bool done = false;
        downloader->pull(files, source, [&] { done = true; });
        // The completion is awaited with the event loop running, so that work handed back to this
        // thread can go on. Only then is the importer drained and the library settled: files still
        // on their way would otherwise be missed by a test that reads the library straight after.
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return done; }, std::chrono::seconds(60)));
        importer->drain();
        settle();
    }

    QString sourceFolder;
    std::optional<FolderSource> source;
    std::shared_ptr<FolderSourceDownloader> downloader;
    std::shared_ptr<FolderSubscriptionSessions> sessions;
};

// Answers at once, from within the preview call, and keeps what it was asked. The counts tell a
// session that never asked from one that asked and was refused.
class AnsweringPreview : public SubscribePreviewing {
public:
    explicit AnsweringPreview(bool answer) : answer_(answer) {}
    void preview(const QString&, int, int deletions, std::function<void(bool)> answer) override
    {
        ++asked;
        askedDeletions = deletions;
        // Called last, because the session may go on from inside this call and the counts should
        // already be right by then.
        answer(answer_);
    }
    void showUnreachable(const QString&) override { ++unreachable; }
    int asked = 0;
    int askedDeletions = 0;
    int unreachable = 0;

private:
    bool answer_;
};

// Keeps the question unanswered until the test answers it.
class HeldPreview : public SubscribePreviewing {
public:
    // A held that is not empty is the sign that a session has reached its question; the test
    // watches for that and calls it later.
    void preview(const QString&, int, int, std::function<void(bool)> answer) override { held = std::move(answer); }
    void showUnreachable(const QString&) override {}
    std::function<void(bool)> held;
};

} // namespace

TEST_F(FolderSourcePullTest, PulledFilesAreImportedWithProvenanceAndTombstonedOnesDropped)
{
    subscribe(false);
    auto& database = *library->database();
    library->runOnDatabaseQueueAndWait([&] {
        // The key is made from the title alone, with the other four arguments empty or zero. The
        // pull has to arrive at the same key for deleted here.flac, or the file would be imported
        // again.
        SyncRecords::recordExclusion(database, source->sourceKey(),
                                     SyncRecords::fuzzyKey(QStringLiteral("deleted here"), std::nullopt, std::nullopt, 0, 0),
                                     QStringLiteral("deleted here"), std::nullopt);
    });
    int started = 0;
    int finished = 0;
    // Connected before the pull so that no signal is missed. The counts of 1 below, for three
    // files, show that the signals belong to the pull and not to each file.
    QObject::connect(&downloader->events(), &FolderPullEvents::pullStarted, [&] { ++started; });
    QObject::connect(&downloader->events(), &FolderPullEvents::pullFinished, [&] { ++finished; });

    pull({sourceFolder + QStringLiteral("/keep one.flac"), sourceFolder + QStringLiteral("/keep two.flac"),
          sourceFolder + QStringLiteral("/deleted here.flac")});

    const std::vector<QString> ids = storedIDs();
    EXPECT_EQ(ids, (std::vector<QString>{QStringLiteral("keep one.flac"), QStringLiteral("keep two.flac")}));
    // The dropped file leaves neither a song nor a provenance record: three were pulled, two are
    // noted.
    EXPECT_EQ(SyncRecords::provenance(database, source->sourceKey()).size(), 2u);
    EXPECT_FALSE(QFileInfo::exists(libraryFolder + QStringLiteral("/.tolva-received/deleted here.flac")));
    // The source's own files stay.
    EXPECT_TRUE(QFileInfo::exists(sourceFolder + QStringLiteral("/deleted here.flac")));
    EXPECT_EQ(started, 1);
    EXPECT_EQ(finished, 1);
}

TEST_F(FolderSourcePullTest, MirrorDeletionsWaitForTheUsersYes)
{
    subscribe(false);
    pull({sourceFolder + QStringLiteral("/keep one.flac"), sourceFolder + QStringLiteral("/deleted here.flac")});
    ASSERT_EQ(storedIDs().size(), 2u);
    // The first pull delivered two songs without mirroring. The relationship now mirrors and has a
    // session behind it, and one delivered file leaves the source, so the next session has exactly
    // one deletion to ask about.
    subscribe(true, QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(QFile::remove(sourceFolder + QStringLiteral("/deleted here.flac")));

    auto run = [&](bool answer) {
        auto previewing = std::make_shared<AnsweringPreview>(answer);
        // Each run makes new sessions and a new preview, so the counts start at zero, and the
        // relationship is read back from the database as it stands after the run before.
        sessions = FolderSubscriptionSessions::make(library, downloader, previewing);
        const auto relationship = SyncRecords::relationship(*library->database(), QStringLiteral("subscribe"),
                                                            QStringLiteral("folder"), source->sourceKey());
        sessions->start(*relationship, *source, false, true);
        // Waits for the session to be seen running before waiting for its end. Without this step
        // the next wait could find it not yet running and take that for finished.
        TestSupport::processEventsUntil([&] { return sessions->isRunning(source->sourceKey()); });
        EXPECT_TRUE(TestSupport::processEventsUntil([&] { return !sessions->isRunning(source->sourceKey()); },
                                                    std::chrono::seconds(60)));
        // Mirrored deletions go through the library's update operations, so these are drained
        // before the stored songs are looked at.
        library->updateOperations().drain();
        settle();
        return previewing;
    };
    const auto declined = run(false);
    EXPECT_EQ(declined->asked, 1);
    EXPECT_EQ(declined->askedDeletions, 1);
    // Still the two songs of the first pull. A no turns down the whole session: nothing is
    // deleted, and keep two.flac, new in the source, does not come in either, which would have
    // made three.
    EXPECT_EQ(storedIDs().size(), 2u);

    // Yes: the song whose file left the folder goes, and the file new to the library comes in.
    const std::vector<QString> expected{QStringLiteral("keep one.flac"), QStringLiteral("keep two.flac")};
    // The question comes again, so the refusal above did not use up the pending deletion.
    const auto accepted = run(true);
    EXPECT_EQ(accepted->asked, 1);
    // The deletion and the import of the new file both have to arrive, so the library is settled
    // and read again until both show.
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { settle(); return storedIDs() == expected; }, std::chrono::seconds(30)));
    EXPECT_FALSE(QFileInfo::exists(libraryFolder + QStringLiteral("/deleted here.flac")));
}

// Each pulled file is noted by its place under the source and its size, for the song it became: two files
// of one name in two folders are two, and a file's note goes with its song.
TEST_F(FolderSourcePullTest, APullNotesWhereUnderTheSourceEachFileLayAndItsSize)
{
    copyFixture(sourceFolder + QStringLiteral("/One/same.flac"));
    copyFixture(sourceFolder + QStringLiteral("/Two/same.flac"));
    QFile longer(sourceFolder + QStringLiteral("/Two/same.flac"));
    ASSERT_TRUE(longer.open(QIODevice::Append));
    // The 32 extra bytes make the two files of one name differ, in size and in content, so they
    // become two songs and not one found twice.
    longer.write(QByteArray(32, '\0'));
    longer.close();
    const auto sizeOf = [this](const char* file) { return QFileInfo(sourceFolder + u'/' + QString::fromUtf8(file)).size(); };

    pull({sourceFolder + QStringLiteral("/One/same.flac"), sourceFolder + QStringLiteral("/Two/same.flac"),
          sourceFolder + QStringLiteral("/keep one.flac")});
    ASSERT_EQ(storedIDs().size(), 3u);
    auto& database = *library->database();
    const QHash<QString, qint64> expected{{QStringLiteral("One/same.flac"), sizeOf("One/same.flac")},
                                          {QStringLiteral("Two/same.flac"), sizeOf("Two/same.flac")},
                                          {QStringLiteral("keep one.flac"), sizeOf("keep one.flac")}};
    // The key is the path relative to the source, with its folder. By file name alone the two
    // same.flac entries would fall together and leave two notes for three files.
    EXPECT_EQ(PulledFiles::ofSource(database, source->sourceKey()), expected);
    EXPECT_TRUE(PulledFiles::ofSource(database, QStringLiteral("ANOTHER")).isEmpty());

    const QString songOfLoose = database.read("test", [](SQLite::Database& db) {
        SQLite::Statement statement(db, "SELECT song_id FROM folder_source_files WHERE relative_path = 'keep one.flac'");
        return statement.executeStep() ? QString::fromStdString(statement.getColumn(0).getString()) : QString();
    });
    ASSERT_FALSE(songOfLoose.isEmpty());
    // Just the song is deleted here; nothing touches the notes directly. That the note is gone
    // below shows it is tied to its song.
    library->runOnDatabaseQueueAndWait([&] { database.writes().deleteSongs({songOfLoose}); });
    QHash<QString, qint64> left = expected;
    left.remove(QStringLiteral("keep one.flac"));
    EXPECT_EQ(PulledFiles::ofSource(database, source->sourceKey()), left);
    // Counts the table's rows directly, so the note has really been removed and not merely left
    // out by ofSource.
    EXPECT_EQ(database.read("test", [](SQLite::Database& db) { return db.execAndGet("SELECT count(*) FROM folder_source_files").getInt(); }),
              2);
}

// Where a file lies under a source, from a table.
TEST(PulledFile, PlacesUnderTheSourceFromATable)
{
    QTemporaryDir place;
    // The temporary folder's path may itself run through a link, as it can on macOS. Since links
    // are resolved in the result, the expected places hold only against a root resolved the same
    // way.
    const QString root = QFileInfo(place.path()).canonicalFilePath();
    QDir().mkpath(root + QStringLiteral("/A/B"));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/A"), root + QStringLiteral("/Link")));
    // None of these files is created, so places are worked out from paths and from the folders
    // that do exist. Link/y.mp3 becomes A/y.mp3 because Link points to A. The root itself has no
    // place under itself and is refused.
    const struct {
        QString file;
        std::optional<QString> place;
    } cases[] = {
        {root + QStringLiteral("/A/B/x.mp3"), QStringLiteral("A/B/x.mp3")},
        {root + QStringLiteral("/top.mp3"), QStringLiteral("top.mp3")},
        {root + QStringLiteral("/Link/y.mp3"), QStringLiteral("A/y.mp3")}, // its folder's link resolved
        {root + QStringLiteral("x/z.mp3"), std::nullopt},                   // a neighbour whose name begins alike
        {root, std::nullopt},
        {QStringLiteral("/elsewhere/top.mp3"), std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<PulledFile> file = PulledFile::of(QStringLiteral("KEY"), root, c.file, 7);
        // A refused file becomes nullopt, so one comparison serves both kinds of row, and the
        // fields below are read just for files that have a place.
        EXPECT_EQ(file ? std::optional(file->relativePath) : std::nullopt, c.place) << c.file.toStdString();
        if (file) {
            EXPECT_EQ(file->sourceKey, QStringLiteral("KEY"));
            EXPECT_EQ(file->size, 7);
        }
    }
    // An empty root is refused outright. Taken as a prefix it would fit every path, and a missing
    // folder setting would make any file look like part of the source.
    EXPECT_FALSE(PulledFile::of(QStringLiteral("KEY"), QString(), root + QStringLiteral("/top.mp3"), 7));
}

// The check, the add and the provenance of a received file are one piece of work on the database
// queue: while that queue is busy the import queue goes on with other work.
TEST_F(FolderSourcePullTest, AReceivedFileIsAddedWithoutTheImportQueueWaitingOnTheDatabase)
{
    subscribe(false);
    const QString received = libraryFolder + QStringLiteral("/.tolva-received/keep one.flac");
    copyFixture(received);
    std::promise<void> release;
    // Shared, because the queued lambda keeps its own copy of the future, and a plain std::future
    // cannot be copied.
    std::shared_future<void> released = release.get_future().share();
    // Holds the database queue until the promise is kept. This uses the call that does not wait;
    // the waiting one would block the test itself.
    library->runOnDatabaseQueue([released] { released.wait(); });
    std::atomic<int> deliveries{0};
    std::atomic<bool> added{false};
    importer->importReceivedFile(received, source->sourceKey(), [&](LocalFileImporter::Delivery delivery) {
        // Stored before the counter is raised. The test waits for the counter and then reads
        // added, so the other order could show the old value. Both are atomic because the delivery
        // may be reported on another thread.
        added = delivery == LocalFileImporter::Delivery::added;
        ++deliveries;
    });
    // An empty job gets through the import queue only if the received file is not holding it. It
    // runs on a thread of its own, so that this one can stop waiting after the time limit.
    std::future<void> importQueueFree = std::async(std::launch::async, [&] { importer->queue().sync([] {}); });
    // Only a deadlock waits this long.
    const bool answered = importQueueFree.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    const int deliveredMeanwhile = deliveries.load();
    // Let go before the first check, with the findings kept in variables. The database queue is
    // then freed however the checks turn out, and the future from std::async, whose destructor
    // waits for its job, can finish.
    release.set_value();
    EXPECT_TRUE(answered);
    // Read while the database queue was still held: the delivery is reported after the database
    // work, not when the file has merely been taken in.
    EXPECT_EQ(deliveredMeanwhile, 0);

    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return deliveries.load() == 1; }, std::chrono::seconds(60)));
    EXPECT_TRUE(added.load());
    settle();
    EXPECT_EQ(storedIDs(), std::vector<QString>{QStringLiteral("keep one.flac")});
    EXPECT_EQ(SyncRecords::provenance(*library->database(), source->sourceKey()).size(), 1u);
}

TEST_F(FolderSourcePullTest, APullThatSkipsAFilePostsOneNoticeNamingIt)
{
    subscribe(false);
    // 4096 equal bytes under a .flac name are no readable audio file. Together with not
    // there.flac, which is never created, this gives two different ways for a file to be skipped.
    writeBytes(sourceFolder + QStringLiteral("/corrupt.flac"), QByteArray(4096, '\x5a'));
    TestSupport::HeardNotices notices;
    pull({sourceFolder + QStringLiteral("/keep one.flac"), sourceFolder + QStringLiteral("/corrupt.flac"),
          sourceFolder + QStringLiteral("/not there.flac")});
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !notices.of(Notice::Kind::importIncomplete).empty(); }));
    // Settling after the first notice gives a second one time to arrive, so the count of one below
    // means something.
    settle();
    const std::vector<Notice> incomplete = notices.of(Notice::Kind::importIncomplete);
    ASSERT_EQ(incomplete.size(), 1u);
    EXPECT_TRUE(incomplete.front().detail.contains(QStringLiteral("corrupt.flac")));
    EXPECT_TRUE(incomplete.front().detail.contains(QStringLiteral("not there.flac")));
    // The skipped files do not hold up the good one pulled with them.
    EXPECT_EQ(storedIDs(), std::vector<QString>{QStringLiteral("keep one.flac")});
}

// Removing a folder source ends its subscription on the database queue; the main thread does not write.
// The screens that show subscriptions hear of the end once it is stored.
TEST_F(FolderSourcePullTest, RemovingASourceEndsItsSubscription)
{
    int told = 0;
    // No preview is handed over, as this test never starts a session that could ask. The last
    // argument is the callback that tells of a changed subscription.
    sessions = FolderSubscriptionSessions::make(library, downloader, nullptr, [&] { ++told; });
    subscribe(false);
    // The sessions go along with the call so that the subscription ends together with the source.
    // The end is written on the database queue, so the library is settled before anything is
    // checked.
    FolderSourceStore::remove(source->id, library, sessions);
    settle();
    EXPECT_FALSE(SyncRecords::relationship(*library->database(), QStringLiteral("subscribe"), QStringLiteral("folder"),
                                           source->sourceKey()));
    EXPECT_TRUE(FolderSourceStore::all().empty());
    EXPECT_EQ(told, 1);
}

// The sessions' owner goes while a session waits for the user: the answer that comes later pulls
// nothing and records no session.
TEST_F(FolderSourcePullTest, ASessionWhoseOwnerIsGoneEndsQuietly)
{
    subscribe(false);
    auto previewing = std::make_shared<HeldPreview>();
    sessions = FolderSubscriptionSessions::make(library, downloader, previewing);
    const auto relationship = SyncRecords::relationship(*library->database(), QStringLiteral("subscribe"),
                                                        QStringLiteral("folder"), source->sourceKey());
    ASSERT_TRUE(relationship);
    sessions->start(*relationship, *source, false, true);
    // From here the session is stopped at its question, with everything before it done.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return bool(previewing->held); }, std::chrono::seconds(60)));
    sessions.reset();
    // The test still owns the preview, so the callback is alive although the sessions are gone. A
    // yes is the harder answer: it is the one that would start a pull.
    previewing->held(true);
    // Any pull wrongly started by the answer would run to its end here, so an empty library below
    // is not just an early look.
    downloader->drain();
    importer->drain();
    settle();
    EXPECT_TRUE(storedIDs().empty());
    const auto after = SyncRecords::relationship(*library->database(), QStringLiteral("subscribe"), QStringLiteral("folder"),
                                                 source->sourceKey());
    ASSERT_TRUE(after);
    // subscribe stored no last session, so a date here could have come from the abandoned session
    // alone.
    EXPECT_FALSE(after->lastSessionAt);
}

// The user deleted a delivered song on the main thread: its deletion record is written on the database
// queue.
TEST_F(FolderSourcePullTest, ADeletedDeliveryIsRecordedSoItIsNotDeliveredAgain)
{
    subscribe(false);
    pull({sourceFolder + QStringLiteral("/keep one.flac")});
    const SongPtr song = library->lookups().songForId(QStringLiteral("keep one.flac"));
    ASSERT_TRUE(song);
    FolderSubscriptions subscriptions(LibraryHolder::of(library));
    // The song leads back to its source through what the pull recorded. A song the user had added
    // by hand would have no such record to be found.
    const std::vector<SubscribedDelivery> deliveries = subscriptions.subscribedDeliveries({song});
    ASSERT_EQ(deliveries.size(), 1u);
    // Works from the deliveries and not from the song, so they have to be looked up first. The
    // write goes to the database queue, hence the settle before the keys are counted.
    subscriptions.recordExclusion(deliveries);
    settle();
    EXPECT_EQ(SyncRecords::exclusionKeys(*library->database(), source->sourceKey()).size(), 1);
}

// A CD rip in every folder: each file of the one name is added once, however often it is pulled.
TEST_F(FolderSourcePullTest, FilesOfOneNameAreAddedOnceHoweverOftenPulled)
{
    subscribe(false);
    const QStringList files{sourceFolder + QStringLiteral("/A/01 Intro.flac"), sourceFolder + QStringLiteral("/B/01 Intro.flac")};
    copyFixture(files.at(0));
    copyFixture(files.at(1));
    QFile other(files.at(1));
    ASSERT_TRUE(other.open(QIODevice::Append));
    // 16 more bytes make the second file another recording in the library's eyes; equal files
    // would end up as one.
    other.write(QByteArray(16, '\0'));
    other.close();

    pull(files);
    // One file gets the plain name and the other (1). The numbered name is listed first because a
    // space sorts before a dot.
    const std::vector<QString> both{QStringLiteral("01 Intro (1).flac"), QStringLiteral("01 Intro.flac")};
    EXPECT_EQ(storedIDs(), both);
    pull(files);
    // Pulled alone, the second file still has to be matched with its own stored copy and not be
    // judged by the plain name only. A miss in either repeated pull would show as 01 Intro
    // (2).flac.
    pull({files.at(1)});
    EXPECT_EQ(storedIDs(), both);
    EXPECT_FALSE(QFileInfo::exists(libraryFolder + QStringLiteral("/01 Intro (2).flac")));
}

// A source that holds the library folder (the music folder): the library's files are not delivered again.
TEST_F(FolderSourcePullTest, ASourceHoldingTheLibraryFolderDeliversNothingFromIt)
{
    copyFixture(incoming + QStringLiteral("/mine.flac"));
    ASSERT_EQ(importer->importNow({incoming}).added, 1);
    settle();
    const QString stored = libraryFolder + QStringLiteral("/mine.flac");
    // Edited since: other bytes than the file it came from.
    QFile edited(stored);
    ASSERT_TRUE(edited.open(QIODevice::Append));
    edited.write(QByteArray(16, '\0'));
    edited.close();
    // Replaces the fixture's source, so subscribe, pull and the session below all work with the
    // key of the music folder.
    source = FolderSourceStore::addFolder(home.musicFolder());
    ASSERT_TRUE(source);
    subscribe(false);

    // Names the library's own file outright, so it must be turned away by the pull itself; the
    // session further down tests the same through its own look at the source.
    pull({stored});
    EXPECT_EQ(storedIDs(), std::vector<QString>{QStringLiteral("mine.flac")});

    auto previewing = std::make_shared<AnsweringPreview>(true);
    sessions = FolderSubscriptionSessions::make(library, downloader, previewing);
    const auto relationship = SyncRecords::relationship(*library->database(), QStringLiteral("subscribe"),
                                                        QStringLiteral("folder"), source->sourceKey());
    ASSERT_TRUE(relationship);
    sessions->start(*relationship, *source, false, true);
    // Seen running first, then seen ended, for the reason given in the mirroring test: a session
    // not yet begun looks the same as one that is over.
    TestSupport::processEventsUntil([&] { return sessions->isRunning(source->sourceKey()); });
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return !sessions->isRunning(source->sourceKey()); },
                                                std::chrono::seconds(60)));
    downloader->drain();
    importer->drain();
    settle();
    // The library's own file is not counted as new, which leaves nothing to deliver and so nothing
    // to ask. The preview would have said yes, so it is not a refusal that kept the library
    // unchanged.
    EXPECT_EQ(previewing->asked, 0);
    EXPECT_EQ(storedIDs(), std::vector<QString>{QStringLiteral("mine.flac")});
    EXPECT_TRUE(QFileInfo(stored).isFile());
    // The edited bytes differ from those first imported, so a second delivery would not be taken
    // for an equal file and would stand here under a number.
    EXPECT_FALSE(QFileInfo::exists(libraryFolder + QStringLiteral("/mine (1).flac")));
}
