// The made-up library has a real library's shape, and the same seed always gives the same one.
#include "Support/SyntheticLibrary.h"
#include "Support/TemporaryHome.h"

#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

using namespace Tolva;

namespace {

// The first three tests measure one library of this size, and the bounds on the number of artists
// are worked out from it, so changing it moves those bounds too. The last two tests generate
// smaller libraries of their own, because they compare seeds or fill a database.
constexpr std::size_t songCount = 20'000;

// The records are generated on the first call and kept for the rest of the run, so the tests that
// loop over them pay for the generation once. They are handed out as const because those tests
// share them.
const std::vector<SongRecord>& library()
{
    static const std::vector<SongRecord> records = TestSupport::syntheticSongRecords(songCount);
    return records;
}

bool isCompilationArtist(const std::optional<QString>& name)
{
    // An absent name compares unequal to any text, so a song without one gives false here.
    return name == QString::fromUtf8(TestSupport::syntheticCompilationArtist);
}

// The folders name the album's artist and the album even where the tags leave them out.
QString artistFolder(const SongRecord& song) { return song.id.section(u'/', 0, 0); }
// The artist's folder stays in the key, so "Ann/Live/01 Intro.mp3" gives "Ann/Live" and two
// artists with an album of the same name are counted apart.
QString albumFolder(const SongRecord& song) { return song.id.section(u'/', 0, 1); }

bool hasScript(const std::optional<QString>& text, std::initializer_list<QChar::Script> scripts)
{
    if (!text)
        return false;
    // The text is walked by UTF-16 unit, and one matching unit is enough, so a mostly Latin title
    // with a single Greek letter counts.
    for (const QChar c : *text) {
        if (std::find(scripts.begin(), scripts.end(), c.script()) != scripts.end())
            return true;
    }
    return false;
}

bool hasDiacritic(const std::optional<QString>& text)
{
    // Plain ASCII letters are Latin script too, hence the second condition: "é" (U+00E9) counts,
    // "e" does not, and "Я" fails on its script. An accent stored as a separate combining mark
    // does not count, as its script is not Latin.
    return text && std::any_of(text->begin(), text->end(),
                               [](QChar c) { return c.script() == QChar::Script_Latin && c.unicode() > 0x7F; });
}

TEST(SyntheticLibraryShapeTest, ThousandsOfArtistsWithALongTailOfAlbums)
{
    std::map<QString, QSet<QString>> albumsByArtist;
    for (const SongRecord& song : library()) {
        // Albums go into a set, so the many songs of one album add one entry. Compilations stay
        // out, so that a folder they share does not pass for one artist with very many albums.
        if (!song.isPartOfCompilation)
            albumsByArtist[artistFolder(song)].insert(albumFolder(song));
    }
    std::vector<std::size_t> albumCounts;
    for (const auto& [artist, albums] : albumsByArtist)
        albumCounts.push_back(std::size_t(albums.size()));
    // Sorting puts the median in the middle and the largest count at the back, which the checks
    // below read.
    std::sort(albumCounts.begin(), albumCounts.end());

    // In whole numbers, 20,000 songs allow from 571 (20,000 / 35) to 1,111 (20,000 / 18) artists.
    EXPECT_GE(albumCounts.size(), songCount / 35);
    EXPECT_LE(albumCounts.size(), songCount / 18);
    EXPECT_LE(albumCounts[albumCounts.size() / 2], 2u);
    EXPECT_GE(albumCounts.back(), 10u);
    EXPECT_LE(albumCounts.back(), 40u);
}

TEST(SyntheticLibraryShapeTest, SharesOfSongs)
{
    // The space after the article is part of the match, so "The Wall" counts and "Theory" does
    // not.
    const QRegularExpression leadingArticle(QStringLiteral("^(The|A|An|El|La|Los) "));
    struct Case {
        const char* name;
        std::function<bool(const SongRecord&)> holds;
        double low;
        double high;
    };
    // Each case stands alone: a song may count in several, so the shares need not add up to one.
    // Both bounds are inclusive; 0.08 to 0.12 of 20,000 songs means 1,600 to 2,400.
    const std::vector<Case> cases = {
        {"on compilations", [](const SongRecord& s) { return s.isPartOfCompilation; }, 0.08, 0.12},
        {"featuring an artist", [](const SongRecord& s) { return s.artistName && s.artistName->contains(QStringLiteral(" feat. ")); }, 0.05, 0.11},
        {"with a composer", [](const SongRecord& s) { return s.composer.has_value(); }, 0.2, 0.5},
        {"title with a leading article",
         [&](const SongRecord& s) { return s.title && leadingArticle.match(*s.title).hasMatch(); }, 0.04, 0.2},
        {"title in Greek, Cyrillic or CJK",
         [](const SongRecord& s) {
             return hasScript(s.title, {QChar::Script_Greek, QChar::Script_Cyrillic, QChar::Script_Han,
                                        QChar::Script_Hiragana, QChar::Script_Katakana, QChar::Script_Hangul});
         },
         0.02, 0.2},
        {"title with Latin diacritics", [](const SongRecord& s) { return hasDiacritic(s.title); }, 0.05, 0.5},
        {"artist with Latin diacritics", [](const SongRecord& s) { return hasDiacritic(s.albumArtistName); }, 0.1, 0.6},
        {"without title", [](const SongRecord& s) { return !s.title; }, 0.001, 0.02},
        {"without album", [](const SongRecord& s) { return !s.albumTitle; }, 0.003, 0.05},
        {"without year", [](const SongRecord& s) { return !s.yearReleased; }, 0.02, 0.12},
        {"lossless", [](const SongRecord& s) { return s.format == u"flac" || s.format == u"wav"; }, 0.15, 0.3},
        {"on a second disc", [](const SongRecord& s) { return s.discNumber == 2; }, 0.01, 0.08},
    };
    for (const Case& test : cases) {
        const auto count = std::count_if(library().begin(), library().end(), test.holds);
        const double share = double(count) / double(library().size());
        EXPECT_GE(share, test.low) << test.name;
        EXPECT_LE(share, test.high) << test.name;
    }
}

TEST(SyntheticLibraryShapeTest, EverySongIsAWellFormedFileOfItsAlbum)
{
    ASSERT_EQ(library().size(), songCount);
    // The disc prefix is optional and the track number has two digits, so both "Ann/Blue/07
    // Song.mp3" and "Ann/Blue/2-07 Song.flac" match. Exactly two folders are allowed, so a slash
    // inside a name would fail.
    const QRegularExpression path(QStringLiteral("^[^/]+/[^/]+/([1-9]-)?\\d\\d [^/]+\\.(mp3|m4a|flac|ogg|opus|wav)$"));
    QSet<QString> ids;
    QSet<QString> genres;
    QHash<QString, QSet<QString>> compilationArtists;
    for (const SongRecord& song : library()) {
        const std::string id = song.id.toStdString();
        EXPECT_FALSE(ids.contains(song.id)) << id;
        ids.insert(song.id);
        EXPECT_EQ(song.filename, song.id);
        EXPECT_TRUE(path.match(song.id).hasMatch()) << id;
        // The URL has to follow from the id with everything encoded, so a space in the path
        // appears as %20.
        EXPECT_EQ(song.assetURL,
                  QUrl::fromLocalFile(QStringLiteral("/music/") + song.id).toString(QUrl::FullyEncoded)) << id;
        EXPECT_GE(song.albumTrackCount, 8) << id;
        EXPECT_LE(song.albumTrackCount, 16) << id;
        EXPECT_GE(song.albumTrackNumber, 1) << id;
        EXPECT_LE(song.albumTrackNumber, song.albumTrackCount) << id;
        EXPECT_LE(song.discNumber, song.discCount) << id;
        if (song.yearReleased) {
            EXPECT_GE(*song.yearReleased, 1960) << id;
            EXPECT_LE(*song.yearReleased, 2025) << id;
        }
        EXPECT_GT(song.playbackDuration, 0.0) << id;
        // A song that lacks the album artist tag proves nothing either way. Where the tag is
        // present the check runs in both directions: the compilation name on an ordinary album
        // fails, and so does another name on a compilation.
        if (song.albumArtistName) {
            EXPECT_EQ(isCompilationArtist(song.albumArtistName), song.isPartOfCompilation) << id;
        }
        if (song.genre)
            genres.insert(*song.genre);
        // The folder is the key because the album title may be missing from the tags.
        if (song.isPartOfCompilation && song.artistName)
            compilationArtists[albumFolder(song)].insert(*song.artistName);
    }
    EXPECT_GE(genres.size(), 30);
    EXPECT_LE(genres.size(), 40);
    // Without any compilation the loop below would pass having checked nothing, so the test stops
    // here.
    ASSERT_FALSE(compilationArtists.isEmpty());
    for (auto album = compilationArtists.cbegin(); album != compilationArtists.cend(); ++album)
        EXPECT_GE(album.value().size(), 2) << album.key().toStdString();
}

TEST(SyntheticLibraryShapeTest, TheSameSeedGivesTheSameLibrary)
{
    const auto songs = TestSupport::syntheticSongRecords(3000, 9);
    EXPECT_EQ(songs, TestSupport::syntheticSongRecords(3000, 9));
    // Another seed must change the result; otherwise a generator that ignored its seed would pass
    // the line above.
    EXPECT_NE(songs, TestSupport::syntheticSongRecords(3000, 10));
    EXPECT_EQ(TestSupport::syntheticUserMetadata(songs, 4), TestSupport::syntheticUserMetadata(songs, 4));
    EXPECT_NE(TestSupport::syntheticUserMetadata(songs, 4), TestSupport::syntheticUserMetadata(songs, 5));
    // The counts 1 and 7 are smaller than the shortest album allowed above, eight tracks, yet the
    // number of songs must still be exact.
    for (const std::size_t count : {1u, 7u, 40u})
        EXPECT_EQ(TestSupport::syntheticSongRecords(count).size(), count);
    EXPECT_TRUE(TestSupport::syntheticSongRecords(0).empty());
}

TEST(SyntheticLibraryShapeTest, UserMetadataIsStoredForSomeOfTheSongs)
{
    TestSupport::TemporaryHome home;
    const auto songs = TestSupport::syntheticSongRecords(2000, 3);
    const auto metadata = TestSupport::syntheticUserMetadata(songs, 3);
    auto database = LibraryDatabase::openInMemory();
    // The metadata is made from these same songs, which go in first within the same write.
    database->write("fill", [&](SQLite::Database& db) {
        TestSupport::insertSongRecords(db, songs);
        TestSupport::insertUserMetadataRecords(db, metadata);
    });

    // Shares are taken of all 2,000 songs, so the bounds on played songs mean more than 500 and
    // fewer than 900.
    const auto share = [&](qint64 count) { return double(count) / double(songs.size()); };
    EXPECT_GT(share(database->utility().playedSongCount()), 0.25);
    EXPECT_LT(share(database->utility().playedSongCount()), 0.45);
    EXPECT_GT(share(database->utility().favoriteSongCount()), 0.02);
    EXPECT_LT(share(database->utility().favoriteSongCount()), 0.15);
    EXPECT_GT(database->utility().hiddenSongCount(), 0);
    EXPECT_LT(share(database->utility().hiddenSongCount()), 0.05);
    // More plays than played songs means that at least one song was played more than once.
    EXPECT_GT(database->utility().totalPlayCount(), database->utility().playedSongCount());
}

} // namespace
