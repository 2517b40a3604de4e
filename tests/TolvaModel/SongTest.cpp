// Songs: years from dates only when none is given, fresh counters, identifiers from their address, lyrics as LRC.
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaModel/Lyrics/LyricsParser.h"

#include "Support/TemporaryHome.h"
#include "Support/VirtualTime.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <thread>

using namespace Tolva;

namespace {

// Covers what a song derives from its stored values: its year, the lyrics it shows, its
// identifier, its equality and hash, its sort texts and its link to an album. Tests build songs
// from Parameters, through makeSong where a path and perhaps a title are enough. A subclass with
// overridden accessors shows which results go through those accessors and that equality depends on
// the class. The last test shares one song between writing and reading threads.
QUrl fileUrl(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

SongPtr makeSong(const QString& path, std::optional<QString> title = std::nullopt)
{
    return std::make_shared<Song>(Song::Parameters{.assetUrl = fileUrl(path), .title = std::move(title)});
}

// A song that answers its URL and lyrics from elsewhere, as the library's and the archive's songs do.
class TakenOverSong : public Song {
public:
    TakenOverSong(QUrl url, std::optional<TimedLyrics> timed)
        : Song(Song::Parameters{.assetUrl = QUrl(QStringLiteral("file:///base.mp3"))}),
          url_(std::move(url)), timed_(std::move(timed))
    {
    }
    QUrl assetUrl() const override { return url_; }
    std::optional<TimedLyrics> timedLyrics() const override { return timed_; }
    std::optional<QString> albumArtistName() const override { return QStringLiteral("From the row"); }

private:
    QUrl url_;
    std::optional<TimedLyrics> timed_;
};

} // namespace

TEST(SongTest, ReleaseYearComesFromTheDateOnlyWhenNoYearIsGiven)
{
    // Midday in the middle of June stays in 2003 in whatever time zone the year is read.
    const QDateTime midYear(QDate(2003, 6, 15), QTime(12, 0), Qt::UTC);
    struct Case {
        std::optional<QDateTime> date;
        std::optional<int> year;
        std::optional<int> expected;
    };
    // With both given, the year 1999 wins over the date's 2003, and the date itself is still
    // reported unchanged.
    const Case cases[] = {
        {midYear, std::nullopt, 2003},
        {midYear, 1999, 1999},
        {std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, 1987, 1987},
    };
    for (const Case& c : cases) {
        const Song song(Song::Parameters{.assetUrl = fileUrl(QStringLiteral("/a.mp3")), .dateReleased = c.date,
                                         .yearReleased = c.year});
        EXPECT_EQ(song.yearReleased(), c.expected);
        EXPECT_EQ(song.dateReleased(), c.date);
    }
}

TEST(SongTest, NewSongHasCountersAtZeroNeverPlayedAndBothDatesAtConstruction)
{
    TestSupport::VirtualTime time;
    const QDateTime now = QDateTime(QDate(2024, 2, 29), QTime(8, 30), Qt::UTC);
    // The clock must be set before the song is built, since both dates are taken at construction
    // and are compared for exact equality.
    time.setNow(now);
    const Song song(Song::Parameters{.assetUrl = fileUrl(QStringLiteral("/a.mp3")), .title = QStringLiteral("T"),
                                     .lyrics = QStringLiteral("words"), .playbackDuration = 181.5});
    EXPECT_EQ(song.playCount(), 0);
    EXPECT_EQ(song.skipCount(), 0);
    EXPECT_EQ(song.dateLastPlayed(), std::nullopt);
    EXPECT_EQ(song.dateAdded(), now);
    EXPECT_EQ(song.dateImported(), now);
    EXPECT_FALSE(song.isFavorite() || song.isHidden() || song.skipWhenShuffling() || song.isSystemLibraryItem());
    // Both flags stay false although lyrics were passed in, so they are not worked out from the
    // text.
    EXPECT_FALSE(song.hasPlainLyrics() || song.hasTimedLyrics());
    EXPECT_EQ(song.name(), QStringLiteral("T"));
    EXPECT_EQ(song.plainLyrics(), QStringLiteral("words"));
    EXPECT_EQ(song.playbackDuration(), 181.5);
    EXPECT_EQ(song.album(), nullptr);
}

TEST(SongTest, IdentifierIsThePercentEncodedAbsoluteUrl)
{
    EXPECT_EQ(makeSong(QStringLiteral("/Music/a b.mp3"))->identifier(), QStringLiteral("file:///Music/a%20b.mp3"));
}

// Timed lyrics with at least one line win and are written as LRC; otherwise the plain text shows.
// The setter for lyrics changes just the plain text, which is why its new value stays hidden until
// the timed lines are gone.
TEST(SongTest, LyricsReadTimedLyricsAsLrcWhileTheyHaveLines)
{
    Song song(Song::Parameters{.assetUrl = fileUrl(QStringLiteral("/a.mp3")), .lyrics = QStringLiteral("plain"),
                               .timedLyrics = TimedLyrics{{{0, QStringLiteral("Hello")}}}});
    EXPECT_EQ(song.lyrics(), QStringLiteral("[00:00.00]Hello"));

    song.setLyrics(QStringLiteral("new plain"));
    EXPECT_EQ(song.plainLyrics(), QStringLiteral("new plain"));
    EXPECT_EQ(song.lyrics(), QStringLiteral("[00:00.00]Hello")) << "writing lyrics never touches timed lyrics";

    // An empty set of timed lyrics counts as none, so the plain text written earlier comes
    // through.
    song.setTimedLyrics(TimedLyrics{});
    EXPECT_EQ(song.lyrics(), QStringLiteral("new plain"));
    song.setLyrics(std::nullopt);
    EXPECT_EQ(song.lyrics(), std::nullopt);
}

TEST(SongTest, EffectiveTimedLyricsFallBackToPlainLyricsReadAsLrc)
{
    Song song(Song::Parameters{.assetUrl = fileUrl(QStringLiteral("/a.mp3")),
                               .lyrics = QStringLiteral("[00:01.00]a\n[00:02.00]b")});
    EXPECT_EQ(song.effectiveTimedLyrics(), (TimedLyrics{{{1, QStringLiteral("a")}, {2, QStringLiteral("b")}}}));

    // Text that is not LRC gives no value here, rather than a list of untimed lines.
    song.setPlainLyrics(QStringLiteral("no stamps\nat all"));
    EXPECT_EQ(song.effectiveTimedLyrics(), std::nullopt);

    const TimedLyrics timed{{{3, QStringLiteral("timed")}}};
    song.setTimedLyrics(timed);
    EXPECT_EQ(song.effectiveTimedLyrics(), timed);
    // With empty timed lyrics and no plain text the result is absent, not an empty TimedLyrics.
    song.setTimedLyrics(TimedLyrics{});
    song.setPlainLyrics(std::nullopt);
    EXPECT_EQ(song.effectiveTimedLyrics(), std::nullopt);
}

TEST(SongTest, DerivedMembersReadThroughOverriddenAccessors)
{
    const QUrl url(QStringLiteral("file:///row/x%20y.flac"));
    const TakenOverSong song(url, TimedLyrics{{{1, QStringLiteral("row")}}});
    EXPECT_EQ(song.identifier(), QStringLiteral("file:///row/x%20y.flac"));
    EXPECT_EQ(song.lyrics(), QStringLiteral("[00:01.00]row"));
    EXPECT_EQ(song.effectiveTimedLyrics(), (TimedLyrics{{{1, QStringLiteral("row")}}}));
    // Calling through the base type shows that the accessor is virtual there; a call on song
    // itself would find the override by its static type.
    const SongSpec& spec = song;
    EXPECT_EQ(spec.albumArtistName(), QStringLiteral("From the row"));
}

// Titles take no part in equality: a and b differ in title and are equal, a and c share a title
// and are not.
TEST(SongTest, SongsWithEqualUrlsAreEqualAndHashAlike)
{
    const SongPtr a = makeSong(QStringLiteral("/m/a.mp3"), QStringLiteral("One"));
    const SongPtr b = makeSong(QStringLiteral("/m/a.mp3"), QStringLiteral("Other"));
    const SongPtr c = makeSong(QStringLiteral("/m/c.mp3"), QStringLiteral("One"));
    EXPECT_TRUE(a->isEqual(b.get()));
    EXPECT_EQ(a->hash(), b->hash());
    EXPECT_FALSE(a->isEqual(c.get()));
    EXPECT_FALSE(a->isEqual(nullptr));

    // Three songs collapse to two because a and b count as the same element. The lookup below uses
    // a newly made song, so it succeeds by URL and not by pointer.
    EntitySet<Song> set{a, b, c};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_TRUE(set.contains(makeSong(QStringLiteral("/m/c.mp3"))));
}

// Both directions are checked because hashed containers need equality to be symmetric. The album
// carries the same title as the plain song, so a match by name alone would show up here.
TEST(SongTest, EqualityNeedsTheSameClassOnBothSides)
{
    const QUrl url = fileUrl(QStringLiteral("/m/a.mp3"));
    const SongPtr plain = std::make_shared<Song>(Song::Parameters{.assetUrl = url, .title = QStringLiteral("X")});
    const auto taken = std::make_shared<TakenOverSong>(url, std::nullopt);
    EXPECT_FALSE(plain->isEqual(taken.get()));
    EXPECT_FALSE(taken->isEqual(plain.get()));

    const auto album = std::make_shared<Album>(QStringLiteral("X"), std::nullopt, SongList{}, false, 0, std::nullopt);
    EXPECT_FALSE(plain->isEqual(album.get()));
    EXPECT_FALSE(album->isEqual(plain.get()));
}

TEST(SongTest, HashUsesTheStoredUrlAndDoesNotFollowSymbolicLinks)
{
    TestSupport::TemporaryHome home;
    const QString target = home.path() + QStringLiteral("/target.mp3");
    const QString other = home.path() + QStringLiteral("/other.mp3");
    const QString link = home.path() + QStringLiteral("/link.mp3");
    // Opening for writing creates an empty file, and the temporary QFile closes it at the end of
    // the statement.
    QFile(target).open(QIODevice::WriteOnly);
    QFile(other).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(target, link));

    const SongPtr viaLink = makeSong(link);
    EntitySet<Song> set{viaLink};
    // If the hash resolved the link, it would change once the link points to the other file, and
    // the set would search the wrong bucket for a song it still holds.
    const std::size_t before = viaLink->hash();

    // Re-pointing the link must not move the song inside a hashed container.
    ASSERT_TRUE(QFile::remove(link));
    // QFile::link does not overwrite an existing name, so the old link has to be removed first.
    ASSERT_TRUE(QFile::link(other, link));
    EXPECT_EQ(viaLink->hash(), before);
    EXPECT_TRUE(set.contains(makeSong(link)));
    EXPECT_FALSE(viaLink->isEqual(makeSong(target).get())) << "a link and its target are different URLs";
}

// The album holds the song through its SongList. A strong pointer back would form a cycle, and
// neither object would ever be freed.
TEST(SongTest, AlbumLinkIsWeakSoTheGraphIsReleased)
{
    const SongPtr song = makeSong(QStringLiteral("/m/a.mp3"));
    auto album = std::make_shared<Album>(QStringLiteral("A"), QStringLiteral("B"), SongList{song}, false, 1, 2001);
    song->setAlbum(album);
    EXPECT_EQ(song->album(), album);

    // A weak pointer observes the album without owning it, so the reset below drops the test's
    // last strong reference.
    const std::weak_ptr<Album> watch = album;
    album.reset();
    EXPECT_TRUE(watch.expired()) << "the song's link must not keep its album alive";
    EXPECT_EQ(song->album(), nullptr);
}

TEST(SongTest, SortNameAndCollationText)
{
    // The leading "The" is dropped from the sort key according to the language, so the test fixes
    // it to English. The setting outlives the song and is cleared in the last line; the checks
    // between are non-fatal, so a failure still reaches it.
    VeskKitCore::LocalizedPrefixes::setLanguageCodeForTesting(QStringLiteral("en"));
    Song song(Song::Parameters{.assetUrl = fileUrl(QStringLiteral("/a.mp3")), .title = QStringLiteral("The Song"),
                               .artistName = QStringLiteral("Track Artist"), .albumTitle = QStringLiteral("LP")});
    EXPECT_EQ(song.sortName(), QStringLiteral("The Song"));
    EXPECT_EQ(song.sortKey(), QStringLiteral("Song"));
    // The collation text joins sort key, artist and album title with tabs. The track artist stands
    // in until an album artist is set.
    EXPECT_EQ(song.stringForCollation(), QStringLiteral("Song\tTrack Artist\tLP"));
    song.setAlbumArtistName(QStringLiteral("Album Artist"));
    EXPECT_EQ(song.stringForCollation(), QStringLiteral("Song\tAlbum Artist\tLP"));
    song.setTitle(std::nullopt);
    EXPECT_EQ(song.sortName(), QStringLiteral("No title"));
    VeskKitCore::LocalizedPrefixes::setLanguageCodeForTesting(std::nullopt);
}

TEST(SongTest, ConcurrentWritersAndReadersSeeWholeValues)
{
    const SongPtr song = makeSong(QStringLiteral("/m/a.mp3"));
    const QString values[] = {QStringLiteral("first lyrics text"), QStringLiteral("second, longer lyrics text")};
    std::atomic<bool> torn{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Threads 0 and 2 write while 1 and 3 read. The loop variable is captured by value because
        // it changes while the threads run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5000; ++i) {
                if (t % 2 == 0) {
                    song->setPlainLyrics(values[i % 2]);
                    song->setPlayCount(i);
                } else {
                    const auto read = song->plainLyrics();
                    // A reader may run before the first write and get no value, which is not a
                    // torn one. Anything else must equal one of the two texts in full.
                    if (read && *read != values[0] && *read != values[1])
                        torn = true;
                }
            }
        });
    }
    // Joining comes before the flag is checked and before the locals captured by reference go out
    // of scope.
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(torn);
}
