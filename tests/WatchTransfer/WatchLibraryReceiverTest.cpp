// The watch lands only wire-named files, reports songs once their audio is in, and a failed step changes nothing.
#include "FakeWatchLink.h"

#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "TolvaKernel/Watch/WatchSyncWire.h"
#include "TolvaKernel/Watch/WatchWireNames.h"
#include "WatchTransfer/Watch/WatchLibraryReceiver.h"

#include "VeskKitCore/Notifications/ChangeSignal.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

using namespace Tolva;
using WatchTesting::FakeWatchLink;

namespace {

// A receiver works on an in-memory library and a temporary folder, and the tests play the link by
// calling its delegate methods directly. A delta describes the whole wanted library, so songs it
// leaves out are removed with their audio. Files land separately, and a status goes back over the
// fake link when the set of songs that have audio differs from the one last reported. Each test
// reads the library, the audio folder, the sent messages and the count of change notices.
SongRecord song(const QString& id)
{
    SongRecord record;
    record.id = id;
    record.assetURL = QStringLiteral("file:///phone/") + id;
    record.filename = WatchWireNames::wireFilename(id);
    record.title = id;
    record.dateAdded = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());
    record.dateImported = record.dateAdded;
    return record;
}

PlaylistRecord playlist(const QString& id)
{
    PlaylistRecord record;
    record.id = id;
    record.name = id;
    record.type = QStringLiteral("user");
    record.lastModified = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());
    return record;
}

// Builds a delta that wants exactly these songs, with no playlists or user metadata. Called with
// no ids it would equal the empty delta, which clears the library.
WatchSyncDelta deltaOf(std::initializer_list<const char*> ids)
{
    WatchSyncDelta delta;
    for (const char* id : ids)
        delta.upsertSongs.push_back(song(QString::fromUtf8(id)));
    return delta;
}

class WatchLibraryReceiverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        QDir().mkpath(incoming);
        // Counts the notices, so a test can tell one that was posted without a status from none at
        // all.
        QObject::connect(&receiver.libraryChanges(), &VeskKitCore::ChangeSignal::changed, [this] { ++changes; });
    }

    void deliver(const WatchSyncDelta& delta) { receiver.linkDidReceive(*link, WatchSyncWire::encode(delta)); }

    // A received file in the link's folder, with the envelope of an audio transfer under `name`.
    void land(const QString& name, const QByteArray& content = "audio")
    {
        // Every file arrives under the same local name, so the name it gets in the audio folder
        // can come only from the envelope.
        const QString path = QDir(incoming).filePath(QStringLiteral("received"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        // The first field is "x" for each file, yet the right song is reported later, so the match
        // goes by the wire name.
        receiver.linkDidReceiveFile(*link, path, WatchFileEnvelope{QStringLiteral("x"), name, WatchFileEnvelope::Kind::audio}.metadata());
    }

    void landSong(const char* id) { land(WatchWireNames::wireFilename(QString::fromUtf8(id))); }

    // Needs at least one sent message, so tests check the count first where it is in doubt.
    WatchSyncStatus lastStatus() const { return WatchSyncWire::decodeStatus(link->sent.back()); }
    bool inAudio(const QString& name) const { return QFileInfo::exists(QDir(audio).filePath(name)); }
    std::vector<QString> storedIDs() const
    {
        std::vector<QString> ids;
        for (const SongRecord& record : database->utility().fetchAllSongRecords())
            ids.push_back(record.id);
        // Sorted so that the comparison does not depend on the order of the fetch.
        WatchWireNames::sortPlain(ids);
        return ids;
    }

    QTemporaryDir folder;
    QString audio = folder.filePath(QStringLiteral("Audio"));
    QString incoming = folder.filePath(QStringLiteral("Incoming"));
    std::unique_ptr<LibraryDatabase> database = LibraryDatabase::openInMemory();
    std::shared_ptr<FakeWatchLink> link = std::make_shared<FakeWatchLink>();
    int changes = 0;
    // Declared last because it is built from the link, the database and the audio path, and so
    // that it is destroyed before them.
    WatchLibraryReceiver receiver{link, *database, audio};
};

} // namespace

TEST_F(WatchLibraryReceiverTest, ReportsOnlySongsWhoseAudioHasLanded)
{
    receiver.linkDidActivate(*link);
    ASSERT_EQ(link->sent.size(), 1u);
    EXPECT_EQ(lastStatus().revision, QStringLiteral("e3b0c44298fc1c14"));

    WatchSyncDelta delta = deltaOf({"a.mp3", "b.flac"});
    // The playlist also names a song the library does not have; the stored playlist keeps only
    // "b.flac".
    delta.playlists = {{playlist(QStringLiteral("p")), {QStringLiteral("b.flac"), QStringLiteral("absent")}}};
    UserMetadataRecord liked;
    liked.songID = QStringLiteral("a.mp3");
    liked.isFavorite = true;
    liked.lastModified = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());
    delta.userMetadata = {liked};
    deliver(delta);
    EXPECT_EQ(storedIDs(), (std::vector<QString>{QStringLiteral("a.mp3"), QStringLiteral("b.flac")}));
    EXPECT_EQ(database->playlists().fetchPlaylists().at(0).songIDs, std::vector<QString>{QStringLiteral("b.flac")});
    EXPECT_TRUE(database->userMetadata().userMetadataRecord(QStringLiteral("a.mp3"))->isFavorite);
    // No audio yet: same revision as before, so no status; the notice is posted anyway.
    EXPECT_EQ(link->sent.size(), 1u);
    EXPECT_EQ(changes, 1);

    landSong("b.flac");
    ASSERT_EQ(link->sent.size(), 2u);
    EXPECT_EQ(lastStatus().songIDs, std::vector<QString>{QStringLiteral("b.flac")});
    EXPECT_EQ(lastStatus().revision, WatchWireNames::revision({QStringLiteral("b.flac")}));
    // The same file again replaces it; the revision is unchanged, so nothing is sent.
    landSong("b.flac");
    EXPECT_EQ(link->sent.size(), 2u);
    // One notice for the delta and one for each of the two landings, although the second landing
    // sent no status.
    EXPECT_EQ(changes, 3);
    // Activation always reports.
    receiver.linkDidActivate(*link);
    EXPECT_EQ(link->sent.size(), 3u);
}

TEST_F(WatchLibraryReceiverTest, AnEmptyDeltaEmptiesTheLibraryAndSweepsOnlyWireNames)
{
    deliver(deltaOf({"a.mp3"}));
    landSong("a.mp3");
    QDir().mkpath(audio);
    // Each name misses the wire form in one way: capital letters, 15 digits instead of 16, a
    // second extension, a leading dot, or no digits at all. The sweep must leave them alone, as
    // they may not be the receiver's files.
    const char* kept[] = {"DC1114CD074914BD.dat", "dc1114cd074914b.dat", "dc1114cd074914bd.m4a.part",
                          ".dc1114cd074914bd.dat", "notes.txt"};
    for (const char* name : kept) {
        QFile file(QDir(audio).filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    land(QStringLiteral("00000000000000ff.mp3")); // named by no song

    deliver(WatchSyncDelta{});
    EXPECT_TRUE(storedIDs().empty());
    EXPECT_FALSE(inAudio(WatchWireNames::wireFilename(QStringLiteral("a.mp3"))));
    EXPECT_FALSE(inAudio(QStringLiteral("00000000000000ff.mp3")));
    for (const char* name : kept)
        EXPECT_TRUE(inAudio(QString::fromUtf8(name))) << name;
    EXPECT_TRUE(lastStatus().songIDs.empty());
}

TEST_F(WatchLibraryReceiverTest, LandsOnlyWireNames)
{
    const char* refused[] = {"../escape.mp3", "a/b.mp3", "", ".", "..", "Tolva Library.sqlite",
                             "DC1114CD074914BD.dat", ".hidden"};
    for (const char* name : refused) {
        land(QString::fromUtf8(name));
        // A refused file is deleted from the incoming folder too, so it does not pile up there.
        EXPECT_FALSE(QFileInfo::exists(QDir(incoming).filePath(QStringLiteral("received")))) << name;
    }
    EXPECT_TRUE(QDir(audio).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    // Joined to the audio folder, "../escape.mp3" would land one level up, in the test's own
    // folder.
    EXPECT_FALSE(QFileInfo::exists(QDir(folder.path()).filePath(QStringLiteral("escape.mp3"))));
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(link->sent.empty());
}

TEST_F(WatchLibraryReceiverTest, AFailingStepLeavesTheLibraryAndItsFilesAsTheyWere)
{
    deliver(deltaOf({"a.mp3", "b.mp3"}));
    landSong("a.mp3");
    // Any playlist written from now on fails, after the songs of the same delta were saved.
    database->write("test", [](SQLite::Database& db) {
        // In SQLite, ABORT undoes only the failing statement. The songs saved just before it
        // disappear only if the whole delta is one transaction that is rolled back.
        db.exec("CREATE TRIGGER refuse BEFORE INSERT ON playlists BEGIN SELECT RAISE(ABORT, 'refused'); END");
    });
    WatchSyncDelta next = deltaOf({"b.mp3", "c.mp3"});
    next.playlists = {{playlist(QStringLiteral("p")), {QStringLiteral("b.mp3")}}};
    deliver(next);

    // Had the delta been applied, "a.mp3" would be gone and "c.mp3" present. The audio of "a.mp3"
    // must stay as well, since its song is still in the library.
    EXPECT_EQ(storedIDs(), (std::vector<QString>{QStringLiteral("a.mp3"), QStringLiteral("b.mp3")}));
    EXPECT_TRUE(inAudio(WatchWireNames::wireFilename(QStringLiteral("a.mp3"))));
    // The first delta and the landing account for two notices; a third follows even though nothing
    // was applied.
    EXPECT_EQ(changes, 3);
}

TEST_F(WatchLibraryReceiverTest, AStatusThatWasLostIsSentAgain)
{
    deliver(deltaOf({"a.mp3"}));
    landSong("a.mp3");
    const std::size_t sent = link->sent.size();
    deliver(deltaOf({"a.mp3"}));
    // The revision was already reported, so the repeated delta sends nothing.
    ASSERT_EQ(link->sent.size(), sent);
    // A failed send makes the receiver forget that it has reported this revision, so the next
    // delta brings the status again.
    receiver.linkDidFailToSendData(*link);
    // Nothing in the library changed, yet the phone never heard of this revision.
    deliver(deltaOf({"a.mp3"}));
    ASSERT_EQ(link->sent.size(), sent + 1);
    EXPECT_EQ(lastStatus().songIDs, std::vector<QString>{QStringLiteral("a.mp3")});
}

TEST_F(WatchLibraryReceiverTest, DropsWhatIsNotADeltaOfThisVersion)
{
    WatchSyncDelta newer = deltaOf({"a.mp3"});
    // The content is otherwise a delta that would be applied, so the version alone is the reason
    // to drop it.
    newer.version = 2;
    deliver(newer);
    receiver.linkDidReceive(*link, QByteArray("not a delta"));
    EXPECT_TRUE(storedIDs().empty());
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(link->sent.empty());
}

TEST_F(WatchLibraryReceiverTest, AppliesADeltaFileAndRemovesIt)
{
    const QString path = QDir(incoming).filePath(QStringLiteral("delta-r.gz"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A delta file holds the same encoding as a delta sent as a message.
    file.write(WatchSyncWire::encode(deltaOf({"a.mp3"})));
    file.close();
    receiver.linkDidReceiveFile(*link, path,
                                WatchFileEnvelope{QString(), QStringLiteral("delta-r.gz"), WatchFileEnvelope::Kind::delta}.metadata());
    EXPECT_EQ(storedIDs(), std::vector<QString>{QStringLiteral("a.mp3")});
    EXPECT_FALSE(QFileInfo::exists(path));

    const QString stray = QDir(incoming).filePath(QStringLiteral("stray"));
    // The temporary QFile creates an empty file and closes it at the end of the statement.
    QFile(stray).open(QIODevice::WriteOnly);
    // Without an envelope the receiver cannot know what the file is, so it only removes it.
    receiver.linkDidReceiveFile(*link, stray, std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(stray));
}
