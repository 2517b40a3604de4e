// Stored songs: read back whole, bad fields read as missing, names that could leave the music folder refused.
#include "CoreTestSupport.h"

#include "TolvaCore/Foundation/Archives/ArchivableSong.h"
#include "TolvaCore/Foundation/TolvaCore.h"
#include "TolvaCore/Foundation/ExternalFolderProviding.h"

#include <QJsonDocument>

using namespace CoreTest;

namespace {

// Runs ArchivableSong through its JSON form, its setters and its lookups, with the music folder
// and the library replaced by objects the tests control. The fixture installs a FixedFolder as
// folder provider, and each test changes its folder through the shared pointer. Decoding tests
// start from minimalForm and edit one field at a time. Setter tests start from made and read what
// the library recorded. Songs from fromJson or copy report writes only after the pending queue has
// run, while songs from make report at once.
class FixedFolder final : public ExternalFolderProviding {
public:
    // Starts empty, which stands for no folder at all. A test may set it several times, and code
    // that asks the provider again sees the new value.
    std::optional<QUrl> folder;
    std::optional<QUrl> currentFolderURL() const override { return folder; }
};

class ArchivableSongTest : public CoreFixture {
protected:
    // Shared with the provider slot, so a test can change the folder after installation without
    // installing again.
    const std::shared_ptr<FixedFolder> folder = std::make_shared<FixedFolder>();

    ArchivableSongTest()
    {
        TolvaCore::installMusicFolderProvider();
        // Comes after the library's own provider is installed, so that the fixed folder is the one
        // in force.
        ExternalFolderProviding::install(folder);
    }
    // The provider is global to the process, so it is emptied here to keep this test's folder out
    // of the next one.
    ~ArchivableSongTest() override { ExternalFolderProviding::install({}); }

    // The least that decodes: URL text, two dates, and dateLastPlayed present but null. It is
    // parsed anew on each call, so a test may edit its copy freely.
    static QJsonObject minimalForm()
    {
        return QJsonDocument::fromJson(R"({"assetURLString":"file:///music/a.mp3",
            "dateAdded":"2024-01-02T03:04:05.006Z","dateImported":"2024-01-02T03:04:05.006Z",
            "dateLastPlayed":null})")
            .object();
    }

    // A file-based song whose stored URL and file name differ in form, so a test can tell which of
    // the two an answer came from. Its album title and album artist also form the library key
    // "Album|X".
    static ArchivableSongPtr made()
    {
        Song::Parameters parameters;
        parameters.assetUrl = QUrl(QStringLiteral("file:///music/a.mp3"));
        parameters.title = QStringLiteral("A");
        parameters.albumTitle = QStringLiteral("Album");
        parameters.albumArtistName = QStringLiteral("X");
        return ArchivableSong::make(parameters, QStringLiteral("a.mp3"), false);
    }
};

TEST_F(ArchivableSongTest, StoredFormRoundTrips)
{
    Song::Parameters parameters;
    // The URL holds the space as %20 while the file name below holds a plain space. Each must come
    // back in its own spelling.
    parameters.assetUrl = QUrl(QStringLiteral("file:///music/A/b%20c.flac"));
    parameters.title = QStringLiteral("Title");
    parameters.artistName = QStringLiteral("Artist");
    parameters.albumTitle = QStringLiteral("Album");
    parameters.albumTrackNumber = 4;
    parameters.discCount = 2;
    parameters.dateReleased = QDateTime(QDate(1999, 6, 1), QTime(12, 0), Qt::UTC);
    parameters.lyrics = QStringLiteral("plain");
    parameters.timedLyrics = TimedLyrics{{{1.5, QStringLiteral("one")}}};
    parameters.playbackDuration = 201.5;
    parameters.fileSize = 1234;
    parameters.sampleRate = 44100.0f;
    parameters.normalizationGainDb = -6.5f;
    const auto song = ArchivableSong::make(parameters, QStringLiteral("A/b c.flac"), true);
    song->setCanMarkAsModified(false);
    song->setPlayCount(7);
    song->setFavorite(true);
    song->setDateLastPlayed(QDateTime(QDate(2024, 2, 3), QTime(4, 5, 6, 7), Qt::UTC));

    const auto read = ArchivableSong::fromJson(song->toJson());
    ASSERT_NE(read, nullptr);
    // Comparing the whole forms covers every field that toJson writes. A field left out on both
    // sides would still match, so the getters below check selected values directly.
    EXPECT_EQ(read->toJson(), song->toJson());
    EXPECT_EQ(read->filename(), "A/b c.flac");
    EXPECT_EQ(read->assetURLString(), "file:///music/A/b%20c.flac");
    EXPECT_TRUE(read->isSystemLibraryItem());
    EXPECT_EQ(read->timedLyrics(), parameters.timedLyrics);
    // No year was set in the parameters, so 1999 is taken from dateReleased.
    EXPECT_EQ(read->yearReleased(), 1999);
    EXPECT_EQ(read->playCount(), 7);
    EXPECT_TRUE(read->isFavorite());
    EXPECT_EQ(read->dateLastPlayed(), song->dateLastPlayed());
}

TEST_F(ArchivableSongTest, DecodingNeedsTheUrlTextAndTheThreeDates)
{
    using Error = ArchivableSong::DecodingError;
    struct Case {
        const char* removed;
        Error error;
    };
    // Each row removes one key from a form that otherwise decodes, so the error can only come from
    // that key.
    const Case cases[] = {{"assetURLString", Error::missingAssetURL}, {"dateAdded", Error::missingDate},
                          {"dateImported", Error::missingDate}, {"dateLastPlayed", Error::missingDate}};
    for (const auto& test : cases) {
        QJsonObject form = minimalForm();
        form.remove(test.removed);
        // Fresh for each row, so that an error left by the row before cannot satisfy the check.
        Error error{};
        EXPECT_EQ(ArchivableSong::fromJson(form, &error), nullptr) << test.removed;
        EXPECT_EQ(error, test.error) << test.removed;
    }
    // A number where date text belongs is refused just like a missing date. The error pointer is
    // left out here, as callers may do.
    QJsonObject wrongType = minimalForm();
    wrongType["dateAdded"] = 5;
    EXPECT_EQ(ArchivableSong::fromJson(wrongType), nullptr);

    const auto minimal = ArchivableSong::fromJson(minimalForm());
    ASSERT_NE(minimal, nullptr);
    EXPECT_EQ(minimal->title(), std::nullopt);
    // The key dateLastPlayed must exist, but its value may be null, which means never played.
    // Removing the key, as in the table above, fails the decoding.
    EXPECT_EQ(minimal->dateLastPlayed(), std::nullopt);
}

TEST_F(ArchivableSongTest, SingleFloatFieldsBeyondTheirRangeReadAsMissingAndTheFormRoundTrips)
{
    struct Case {
        double stored;
        std::optional<float> read;
    };
    // A float reaches about 3.4e38, so 1e300 and -1e39 do not fit and read as missing, while
    // 3.0e38 still fits. The song itself decodes in all four cases.
    const Case cases[] = {{1e300, std::nullopt}, {-1e39, std::nullopt}, {-6.5, -6.5f}, {3.0e38, 3.0e38f}};
    for (const Case& test : cases) {
        QJsonObject form = minimalForm();
        form["sampleRate"] = test.stored;
        form["normalizationGainDb"] = test.stored;
        const auto song = ArchivableSong::fromJson(form);
        ASSERT_NE(song, nullptr) << test.stored;
        EXPECT_EQ(song->sampleRate(), test.read) << test.stored;
        EXPECT_EQ(song->normalizationGainDb(), test.read) << test.stored;
        const QJsonObject written = song->toJson();
        // Goes through JSON text and not just the object, because JSON has no number for infinity.
        // A value narrowed to infinity would be lost on this path and the two forms would differ.
        const auto reread = ArchivableSong::fromJson(QJsonDocument::fromJson(QJsonDocument(written).toJson()).object());
        ASSERT_NE(reread, nullptr) << test.stored;
        EXPECT_EQ(reread->toJson(), written) << test.stored;
    }
}

TEST_F(ArchivableSongTest, YearComesFromTheReleaseDateOnlyWhenNotStored)
{
    QJsonObject form = minimalForm();
    form["dateReleased"] = "1987-07-04T12:00:00.000Z";
    EXPECT_EQ(ArchivableSong::fromJson(form)->yearReleased(), 1987);
    // A stored 0 counts as present, so it wins over the 1987 of the date that is still in the
    // form. Treating 0 as missing would break this.
    form["yearReleased"] = 0;
    EXPECT_EQ(ArchivableSong::fromJson(form)->yearReleased(), 0);
}

TEST_F(ArchivableSongTest, NamesThatCouldLeaveTheMusicFolderAreRefused)
{
    // Three ways out: a leading "..", an absolute path, and a climb hidden in the middle.
    // "a/../../b.mp3" goes down one level and up two, so it ends one level above the folder.
    for (const char* name : {"../etc/passwd", "/etc/passwd", "a/../../b.mp3"}) {
        QJsonObject form = minimalForm();
        form["filename"] = name;
        ArchivableSong::DecodingError error{};
        EXPECT_EQ(ArchivableSong::fromJson(form, &error), nullptr) << name;
        EXPECT_EQ(error, ArchivableSong::DecodingError::unsafeFilename);
    }
    folder->folder = QUrl::fromLocalFile(QStringLiteral("/M"));
    // The static lookup makes the same check without decoding. Even with a folder set, an unsafe
    // name is not joined to it and the stored URL is returned instead.
    EXPECT_EQ(ArchivableSong::assetUrl(QStringLiteral("../x.mp3"), QStringLiteral("file:///elsewhere/x.mp3")),
              QUrl(QStringLiteral("file:///elsewhere/x.mp3")));
}

TEST_F(ArchivableSongTest, FileBasedSongsFollowTheMusicFolder)
{
    folder->folder = QUrl::fromLocalFile(QStringLiteral("/M"));
    // The name is joined to the current folder and the old location in the stored URL is ignored,
    // so a moved music folder needs no rewriting of stored songs.
    EXPECT_EQ(ArchivableSong::assetUrl(QStringLiteral("A/b.mp3"), QStringLiteral("file:///old/A/b.mp3")),
              QUrl::fromLocalFile(QStringLiteral("/M/A/b.mp3")));
    folder->folder = QUrl::fromLocalFile(QStringLiteral("/N"));
    const auto song = made();
    EXPECT_EQ(song->assetUrl(), QUrl::fromLocalFile(QStringLiteral("/N/a.mp3")));
    // The identifier is the relative file name, so it stays the same when the folder changes.
    EXPECT_EQ(song->identifier(), "a.mp3");
    // Without a file name there is nothing to join, so the stored URL stands although a folder is
    // set.
    EXPECT_EQ(ArchivableSong::assetUrl(std::nullopt, QStringLiteral("file:///old/x.mp3")),
              QUrl(QStringLiteral("file:///old/x.mp3")));

    // For a song with a file name the URL is derived from the folder, so setting it does not
    // change the answer.
    song->setAssetUrl(QUrl(QStringLiteral("file:///ignored.mp3")));
    EXPECT_EQ(song->assetUrl(), QUrl::fromLocalFile(QStringLiteral("/N/a.mp3")));
}

TEST_F(ArchivableSongTest, WritesReportTheirReasonAndReachTheSideStores)
{
    const auto song = made();
    using Reason = LibraryEntityModificationReason;
    song->setFavorite(false); // the same value still reports
    song->setHidden(true);
    song->setSkipWhenShuffling(true);
    song->setPlayCount(3);
    song->setSkipCount(1);
    // One reason for each setter above, in call order. The skip count has no reason of its own and
    // reports secondaryMetadata.
    const std::vector<Reason> reasons{Reason::favorite, Reason::hiddenStatus, Reason::skippedStatus,
                                      Reason::playbackCount, Reason::secondaryMetadata};
    // Must stop the test on a mismatch, since the loop below indexes both lists by the same
    // number.
    ASSERT_EQ(library.modifications.size(), reasons.size());
    for (std::size_t i = 0; i < reasons.size(); ++i) {
        EXPECT_EQ(library.modifications[i].first, song);
        EXPECT_EQ(library.modifications[i].second, reasons[i]);
    }
    ASSERT_EQ(library.userMetadata.size(), 5u);
    EXPECT_TRUE(library.userMetadata[0].second);  // flags bump the entity version
    EXPECT_FALSE(library.userMetadata[3].second); // counts do not

    library.modifications.clear();
    song->setPlainLyrics(QStringLiteral("words"));
    song->setPlainLyrics(QStringLiteral("words")); // unchanged: nothing
    song->setTimedLyrics(std::nullopt);            // always
    EXPECT_EQ(library.modifications.size(), 2u);
    // This list was not cleared above, so exactly two entries also show that the five earlier
    // writes saved no lyrics.
    EXPECT_EQ(library.lyricsSaves, (std::vector<QString>{"a.mp3", "a.mp3"}));
}

TEST_F(ArchivableSongTest, DecodedAndCopiedSongsStaySilentUntilTheMainQueueRuns)
{
    const auto decoded = ArchivableSong::fromJson(minimalForm());
    const auto copied = ArchivableSong::copy(*makeSong("Plain"));
    // The value is stored at once, as the play count below shows. Only the report to the library
    // is held back.
    decoded->setPlayCount(4);
    copied->setFavorite(true);
    EXPECT_TRUE(library.modifications.empty());
    EXPECT_EQ(decoded->playCount(), 4);

    time.runPending();
    decoded->setPlayCount(5);
    copied->setFavorite(false);
    // One report for each song from the writes after the queue ran. The two silent writes are not
    // reported later, or there would be four.
    EXPECT_EQ(library.modifications.size(), 2u);
}

TEST_F(ArchivableSongTest, CopyKeepsAFileNameOnlyWhenTheIdentifierIsNotTheUrl)
{
    const auto plain = makeSong("Plain");
    plain->setPlayCount(9);
    plain->setHidden(true);
    const auto copied = ArchivableSong::copy(*plain);
    EXPECT_EQ(copied->filename(), std::nullopt);
    // A plain song's identifier is its URL text, so the copy takes it as the URL and gets no file
    // name. The song from made is identified by "a.mp3", which differs from its URL and is
    // therefore kept as the name.
    EXPECT_EQ(copied->assetURLString(), plain->identifier());
    EXPECT_EQ(copied->playCount(), 9);
    EXPECT_TRUE(copied->isHidden());
    EXPECT_EQ(copied->dateAdded(), plain->dateAdded());

    const auto fileBased = ArchivableSong::copy(*made());
    EXPECT_EQ(fileBased->filename(), "a.mp3");
}

TEST_F(ArchivableSongTest, EqualByUrlTextWhateverTheFileName)
{
    Song::Parameters parameters;
    parameters.assetUrl = QUrl(QStringLiteral("file:///music/a.mp3"));
    const auto first = ArchivableSong::make(parameters, QStringLiteral("a.mp3"), false);
    const auto second = ArchivableSong::make(parameters, QStringLiteral("other/a.mp3"), false);
    const auto plain = std::make_shared<Song>(parameters);
    EXPECT_TRUE(first->isEqual(second.get()));
    // Equal songs must hash alike, so the file name has to stay out of the hash as well as the
    // comparison.
    EXPECT_EQ(first->hash(), second->hash());
    // The same URL is not enough across the two classes, and both directions are checked so that
    // equality stays symmetric.
    EXPECT_FALSE(first->isEqual(plain.get()));
    EXPECT_FALSE(plain->isEqual(first.get()));
}

TEST_F(ArchivableSongTest, AlbumAndArtistComeFromTheLibrary)
{
    const auto album = std::make_shared<Album>(QStringLiteral("Album"), QStringLiteral("X"), SongList{}, false, 0,
                                               std::nullopt);
    const auto artist = std::make_shared<Artist>(QStringLiteral("X"), AlbumList{}, SongList{});
    // The library double is keyed by title, a bar, and album artist.
    library.albums["Album|X"] = album;
    library.artists["X"] = artist;
    const auto song = made();
    EXPECT_EQ(song->album(), album);
    EXPECT_EQ(song->albumArtist(), artist);
    // The album is looked up in the library, so clearing it on the song has no effect on the
    // answer.
    song->setAlbum(nullptr);
    EXPECT_EQ(song->album(), album);

    song->setPartOfCompilation(true); // a compilation's album is looked up without its artist
    EXPECT_EQ(song->album(), nullptr);
    library.albums["Album|"] = album;
    // The same song found nothing a moment ago, so the lookup is made afresh on each call and a
    // miss is not remembered.
    EXPECT_EQ(song->album(), album);
}

} // namespace
