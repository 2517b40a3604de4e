// Library songs: safe file addresses, identity by row, only real changes told, flags stamped with this machine.
#include "LibraryTestFixture.h"

#include "TolvaCore/Foundation/SharedContainerDefaults.h"
#include "TolvaKernel/KernelStorage.h"
#include "VeskKitCore/Defaults/Defaults.h"

#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Lyrics/TimedLyrics.h"

using namespace Tolva;
using namespace LibraryTesting;

namespace {

class DatabaseSongTest : public LibraryFixture {
protected:
    void TearDown() override
    {
        // The provider is process-wide state and would otherwise still name a folder inside this
        // test's temporary home when the next test runs.
        KernelStorage::setMusicFolderProvider({});
        LibraryFixture::TearDown();
    }

    // Saves the row and moves the library to a new version before looking the song up, so the
    // answer is not one remembered from before the save. The result is null when the lookup finds
    // nothing or gives another kind of song.
    std::shared_ptr<DatabaseSong> storedSong(const SongRecord& row)
    {
        saveRows({row});
        bumpVersion();
        return std::dynamic_pointer_cast<DatabaseSong>(library->lookups().songForId(row.id));
    }

    // Every report of a change reaches the library, which counts it in its change fingerprint.
    std::uint64_t reports() const { return library->changeFingerprint(); }

    static TimedLyrics timed(const char* text)
    {
        TimedLyrics lyrics;
        lyrics.lines.push_back({1.5, QString::fromUtf8(text)});
        return lyrics;
    }
};

TEST_F(DatabaseSongTest, TheAssetURLFollowsTheMusicFolderAndRefusesUnsafeNames)
{
    const QString folder = home.path() + QStringLiteral("/Music/Tolva");
    KernelStorage::setMusicFolderProvider([folder] { return QUrl::fromLocalFile(folder); });
    struct Case {
        std::optional<QString> filename;
        QString assetURL;
        QUrl expected;
    };
    // In order: a relative name is joined to the current music folder and wins over the old
    // address; a remote name keeps its remote address; without a name the stored address is used
    // as it stands; and a name that climbs out of the folder gives an empty address, with no
    // fallback to the stored one.
    const Case cases[] = {
        {QStringLiteral("a/b.flac"), QStringLiteral("file:///old/b.flac"), QUrl::fromLocalFile(folder + QStringLiteral("/a/b.flac"))},
        {QStringLiteral("http://host/x.mp3"), QStringLiteral("http://host/x.mp3"), QUrl(QStringLiteral("http://host/x.mp3"))},
        {std::nullopt, QStringLiteral("file:///elsewhere/c.mp3"), QUrl(QStringLiteral("file:///elsewhere/c.mp3"))},
        {QStringLiteral("../outside.mp3"), QStringLiteral("file:///old/outside.mp3"), QUrl()},
    };
    for (const Case& c : cases) {
        SongRecord row = songRow(QStringLiteral("id"));
        row.filename = c.filename;
        row.assetURL = c.assetURL;
        // Made with no user record and no library, so the address has to come from the row and the
        // folder provider alone.
        const DatabaseSong song(row, std::nullopt, {});
        EXPECT_EQ(song.assetUrl(), c.expected) << c.filename.value_or(QStringLiteral("-")).toStdString();
        EXPECT_EQ(song.identifier(), QStringLiteral("id"));
    }
}

TEST_F(DatabaseSongTest, IdentityIsTheRowKeyAndNeverEqualsAPlainSong)
{
    const SongRecord row = songRow(QStringLiteral("key"));
    const DatabaseSong first(row, std::nullopt, {});
    SongRecord moved = row;
    // Only the address differs from the first row, so equality and hash have to rest on the
    // identifier.
    moved.assetURL = QStringLiteral("file:///moved");
    const DatabaseSong second(moved, std::nullopt, {});
    // The plain song has the same address as the first row, so a comparison by address would
    // wrongly find them equal. It is asked from both sides because each class may answer with its
    // own override.
    Song plain(Song::Parameters{.assetUrl = QUrl(row.assetURL)});
    EXPECT_TRUE(first.isEqual(&second));
    EXPECT_EQ(first.hash(), second.hash());
    EXPECT_FALSE(first.isEqual(&plain));
    EXPECT_FALSE(plain.isEqual(&first));
}

TEST_F(DatabaseSongTest, UserFieldsReportOnlyRealChanges)
{
    auto user = userRow(QStringLiteral("s"));
    user.isFavorite = true;
    user.playCount = 4;
    saveRows({songRow(QStringLiteral("s"))});
    // The user row is saved before storedSong() looks the song up, so the song starts as a
    // favourite with 4 plays. The "unchanged" cases below depend on these values.
    saveUser(user);
    const auto song = storedSong(songRow(QStringLiteral("s")));
    ASSERT_TRUE(song);
    EXPECT_TRUE(song->isFavorite());
    EXPECT_EQ(song->playCount(), 4);

    struct Case {
        const char* change;
        std::function<void()> apply;
        bool reports;
    };
    // The cases share one song and build on each other, so their order matters: the favourite
    // starts true, is set to true without a report and then to false with one, and the same
    // last-played time is reported only the first time. Timed lyrics differ from the other fields:
    // writing back the value already held still counts as a report.
    const Case cases[] = {
        {"favourite unchanged", [&] { song->setFavorite(true); }, false},
        {"favourite toggled", [&] { song->setFavorite(false); }, true},
        {"play count unchanged", [&] { song->setPlayCount(4); }, false},
        {"last played set", [&] { song->setDateLastPlayed(QDateTime::fromSecsSinceEpoch(5, Qt::UTC)); }, true},
        {"last played same", [&] { song->setDateLastPlayed(QDateTime::fromSecsSinceEpoch(5, Qt::UTC)); }, false},
        {"skip count", [&] { song->setSkipCount(1); }, true},
        {"timed lyrics same value", [&] { song->setTimedLyrics(song->timedLyrics()); }, true},
    };
    for (const Case& c : cases) {
        // Read anew for each case, so a report from an earlier case cannot pass for one from this
        // case.
        const std::uint64_t before = reports();
        c.apply();
        // A change is reported once it is stored.
        library->waitForQueuedWrites();
        EXPECT_EQ(reports() != before, c.reports) << c.change;
    }
}

// Another machine merging flags, and a subscription deciding whether a song was edited here, must know
// which side set each flag last and when; a play is no flag.
TEST_F(DatabaseSongTest, AFlagTheUserSetsIsStampedWithThisMachine)
{
    // Set before the edits, because the stamps are expected to carry this identifier.
    VeskKitCore::Defaults::setString(QStringLiteral("DEVICE-1"), SharedContainerDefaults::sharingIdentifier());
    const auto song = storedSong(songRow(QStringLiteral("s")));
    ASSERT_TRUE(song);
    // Each flag edit also tells the mirror of flags, a play does not.
    int edits = 0;
    QObject receiver;
    QObject::connect(&library->events(), &LibraryEvents::flagsEdited, &receiver, [&edits] { ++edits; });
    // Two flag edits with a play between them: the expected two signals and two stamps show that
    // the play caused neither.
    song->setHidden(true);
    song->setPlayCount(3);
    song->setFavorite(true);
    // The stamp follows the stored change, itself queued behind the write.
    library->waitForQueuedWrites();
    settle();
    // Two rounds are needed: the first wait stores the flags, settle() lets their follow-up queue
    // the stamps, and this wait stores those. Reading after the first wait alone could find no
    // stamps yet.
    library->waitForQueuedWrites();
    EXPECT_EQ(edits, 2);
    const auto stamps = library->openedDatabase()->fieldVersions().fieldVersions(QStringLiteral("s"));
    QStringList fields;
    for (const auto& stamp : stamps) {
        fields.append(stamp.field);
        EXPECT_EQ(stamp.deviceID, QStringLiteral("DEVICE-1"));
    }
    // Sorted so that the comparison does not depend on the order in which the stamps are returned.
    fields.sort();
    EXPECT_EQ(fields, (QStringList{QStringLiteral("isFavorite"), QStringLiteral("isHidden")}));
}

TEST_F(DatabaseSongTest, SecondHydrationAnswersAtOnceAndTheFirstAppliesStoredLyrics)
{
    const auto song = storedSong(songRow(QStringLiteral("l")));
    // Written straight to the database, past the song object, so the song can learn of these
    // lyrics only by hydrating.
    LibraryTesting::onDatabaseQueue(*library, [&] { database().lyrics().saveLyricsRecord(LyricsRecord(QStringLiteral("l"), QStringLiteral("words"), timed("line"))); });
    const std::uint64_t before = reports();
    // Left empty until the callback runs, so a callback that never came is not mistaken for one
    // that answered false.
    std::optional<bool> first;
    std::optional<bool> second;
    song->hydrateLyrics([&](bool applied) { first = applied; });
    // Called while the first hydration is still under way. It does not join that one but answers
    // false at once, so a false answer does not mean that the song has no lyrics.
    song->hydrateLyrics([&](bool applied) { second = applied; });
    settle();
    EXPECT_EQ(first, true);
    EXPECT_EQ(second, false); // answered without waiting for the first
    EXPECT_EQ(song->plainLyrics(), QStringLiteral("words"));
    EXPECT_EQ(song->timedLyrics(), timed("line"));
    EXPECT_EQ(song->lyricsHydrationState(), DatabaseSong::LyricsHydrationState::loaded);
    EXPECT_EQ(reports(), before); // applying stored lyrics is no change
}

TEST_F(DatabaseSongTest, AnEmptyLyricsRowLeavesTheSongWithoutLyrics)
{
    const auto song = storedSong(songRow(QStringLiteral("e")));
    LibraryTesting::onDatabaseQueue(*library, [&] { database().lyrics().saveLyricsRecord(LyricsRecord(QStringLiteral("e"), QString(), std::nullopt)); });
    std::optional<bool> result;
    song->hydrateLyrics([&](bool applied) { result = applied; });
    settle();
    // False together with the loaded state means that the row was read and held nothing to apply.
    // The song then reports no plain lyrics at all, rather than an empty text.
    EXPECT_EQ(result, false);
    EXPECT_FALSE(song->plainLyrics());
    EXPECT_EQ(song->lyricsHydrationState(), DatabaseSong::LyricsHydrationState::loaded);
}

// Writing the plain lyrics of a song whose lyrics were never loaded must not lose its timed lyrics.
TEST_F(DatabaseSongTest, ALyricsWriteBeforeHydrationKeepsTheStoredTimedLyrics)
{
    const auto song = storedSong(songRow(QStringLiteral("w")));
    LibraryTesting::onDatabaseQueue(*library, [&] { database().lyrics().saveLyricsRecord(LyricsRecord(QStringLiteral("w"), QStringLiteral("old"), timed("kept"))); });
    // The song was never hydrated, so at this moment it does not hold the stored timed lyrics. The
    // write has to take them along: the text becomes "new" while the timed line "kept" stays.
    song->setPlainLyrics(QStringLiteral("new"));
    EXPECT_EQ(song->plainLyrics(), QStringLiteral("new"));
    EXPECT_EQ(song->timedLyrics(), timed("kept"));

    // A hydration that was running meanwhile does not bring the old text back.
    const auto other = storedSong(songRow(QStringLiteral("v")));
    LibraryTesting::onDatabaseQueue(*library, [&] { database().lyrics().saveLyricsRecord(LyricsRecord(QStringLiteral("v"), QStringLiteral("stored"), std::nullopt)); });
    std::optional<bool> result;
    other->hydrateLyrics([&](bool applied) { result = applied; });
    // Typed after the hydration began but before settle() lets it finish. The stored text arrives
    // too late and must be dropped, which the callback reports as false.
    other->setPlainLyrics(QStringLiteral("typed"));
    settle();
    EXPECT_EQ(result, false);
    EXPECT_EQ(other->plainLyrics(), QStringLiteral("typed"));
}

TEST_F(DatabaseSongTest, AlbumAndArtistComeFromTheLibraryThatMadeTheSong)
{
    SongRecord row = songRow(QStringLiteral("t"), QStringLiteral("Track"));
    row.albumTitle = QStringLiteral("Album");
    row.albumArtistName = QStringLiteral("Artist");
    const auto song = storedSong(row);
    ASSERT_TRUE(song->album());
    EXPECT_EQ(song->album()->title(), QStringLiteral("Album"));
    // Compares pointers, so the song has to give the library's own cached album.
    EXPECT_EQ(song->album(), library->lookups().albumForKey(QStringLiteral("album|||artist")));
    ASSERT_TRUE(song->albumArtist());
    EXPECT_EQ(song->albumArtist()->name(), QStringLiteral("Artist"));

    // The same row without a library: the album and artist names are there, but there is nothing
    // to look them up in, so both come back null.
    const DatabaseSong orphan(row, std::nullopt, {});
    EXPECT_EQ(orphan.album(), nullptr);
    EXPECT_EQ(orphan.albumArtist(), nullptr);
}

// An artist remembers its albums and an album its artist: the two must not keep each other once the
// library and its callers let go.
TEST_F(DatabaseSongTest, AnAlbumAndItsArtistGoTogetherWithTheirLibrary)
{
    SongRecord row = songRow(QStringLiteral("t"), QStringLiteral("Track"));
    row.albumTitle = QStringLiteral("Album");
    row.albumArtistName = QStringLiteral("Artist");
    saveRows({row});
    bumpVersion();
    // Weak pointers watch the two objects without keeping them alive, so they expire only if
    // nothing else holds on.
    std::weak_ptr<Album> album;
    std::weak_ptr<Artist> artist;
    {
        const AlbumPtr held = library->lookups().albumForKey(QStringLiteral("album|||artist"));
        ASSERT_TRUE(held);
        const ArtistPtr itsArtist = held->artist();
        ASSERT_TRUE(itsArtist);
        // Asking the artist for its albums and then the album for its artist makes each remember
        // the other. Without these calls a cycle of owning pointers might never form, and the test
        // would pass without proving anything.
        ASSERT_EQ(itsArtist->albums().size(), 1u);
        EXPECT_EQ(held->artist(), itsArtist);
        album = held;
        artist = itsArtist;
    }
    settle();
    // The strong pointers ended with the block above, so after this only the album and the artist
    // could still be keeping each other alive.
    library.reset();
    EXPECT_TRUE(album.expired());
    EXPECT_TRUE(artist.expired());
}

TEST_F(DatabaseSongTest, UserMetadataRecordOfAnOutsideSong)
{
    const DatabaseSong blank(songRow(QStringLiteral("f")), std::nullopt, {});
    // A song with no user data gives no record unless one is forced. The forced record carries the
    // song's identifier and leaves the other values unset, as the missing last-played date shows.
    EXPECT_FALSE(DatabaseSong::userMetadataRecordFrom(blank, false));
    const auto forced = DatabaseSong::userMetadataRecordFrom(blank, true);
    ASSERT_TRUE(forced);
    EXPECT_EQ(forced->songID, QStringLiteral("f"));
    EXPECT_FALSE(forced->dateLastPlayed);

    auto user = userRow(QStringLiteral("g"));
    // A skip count alone is enough to make a record worth writing, without forcing it.
    user.skipCount = 2;
    const DatabaseSong skipped(songRow(QStringLiteral("g")), user, {});
    const auto record = DatabaseSong::userMetadataRecordFrom(skipped, false);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->skipCount, 2);
}

} // namespace

namespace {

// Every write of user data or lyrics fails from now on, as a full disk would fail it.
constexpr const char* failingUserWrites =
    "CREATE TRIGGER fail_user_insert BEFORE INSERT ON user_metadata BEGIN SELECT RAISE(ABORT, 'disk full'); END;"
    "CREATE TRIGGER fail_user_update BEFORE UPDATE ON user_metadata BEGIN SELECT RAISE(ABORT, 'disk full'); END;"
    "CREATE TRIGGER fail_lyrics_insert BEFORE INSERT ON lyrics BEGIN SELECT RAISE(ABORT, 'disk full'); END;";

TEST_F(DatabaseSongTest, AFailedWriteTellsTheUserAndPutsTheStoredValuesBack)
{
    auto user = userRow(QStringLiteral("w"));
    user.playCount = 2;
    saveRows({songRow(QStringLiteral("w"), QStringLiteral("Wave"))});
    saveUser(user);
    const auto song = storedSong(songRow(QStringLiteral("w"), QStringLiteral("Wave")));
    ASSERT_TRUE(song);
    // Installed only after the song and its user row are stored, because the triggers would make
    // that preparation fail as well.
    execute(failingUserWrites);

    QStringList messages;
    QObject receiver;
    QObject::connect(&library->events(), &LibraryEvents::writeFailed, &receiver, [&](const QString& message) { messages << message; });
    // `apply` makes the change and `asStored` tells whether the song again shows what the database
    // holds.
    struct Case {
        const char* change;
        std::function<void()> apply;
        std::function<bool()> asStored;
    };
    // The stored state is no favourite, 2 plays and no lyrics. Setting 3 plays, for example, must
    // end at 2 again once the write has failed. The first two cases run into the triggers on user
    // data and the last into the one on lyrics.
    const Case cases[] = {
        {"like", [&] { song->setFavorite(true); }, [&] { return !song->isFavorite(); }},
        {"play count", [&] { song->setPlayCount(3); }, [&] { return song->playCount() == 2; }},
        {"lyrics", [&] { song->setPlainLyrics(QStringLiteral("words")); }, [&] { return !song->plainLyrics(); }},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the single message expected below belongs to this change
        // alone.
        messages.clear();
        const std::uint64_t before = reports();
        c.apply();
        // The failure comes back after the setter has returned, so the restored value and the
        // message can be checked only once this is done.
        settle();
        EXPECT_TRUE(c.asStored()) << c.change;
        EXPECT_EQ(reports(), before) << c.change << ": a change that was not stored is not announced";
        // Stops the test when the count is wrong, since the next line takes the front of the list
        // and must not do that on an empty one.
        ASSERT_EQ(messages.size(), 1) << c.change;
        EXPECT_TRUE(messages.front().contains(QStringLiteral("Wave"))) << c.change;
    }
}

} // namespace
