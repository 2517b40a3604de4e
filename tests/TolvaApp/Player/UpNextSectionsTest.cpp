// Up Next's sections follow the queue's position, modes and added block; each row knows its queue place.
#include "Tolva/Player/UpNext/UpNextSections.h"

#include "TolvaModel/Entities/Song.h"

#include <gtest/gtest.h>

using namespace Tolva;

namespace {

// Checks how a queue is split into added, following and repeating songs, at most 42 in all, and
// how a shown row leads back to its queue position. Each song's title is its own queue position,
// so the expected sections can be written as plain numbers: numbersOf reads them from the titles
// and run writes out a range. The first test compares whole sections over a table of positions,
// modes and added blocks. The second asks for the position of each row and checks that the same
// song is found there.
SongList numberedSongs(int count)
{
    SongList songs;
    for (int i = 0; i < count; ++i) {
        Song::Parameters p;
        p.title = QString::number(i);
        p.assetUrl = QUrl::fromLocalFile(QStringLiteral("/music/%1.mp3").arg(i));
        songs.push_back(std::make_shared<Song>(p));
    }
    return songs;
}

// Fits only songs with numeric titles: toInt gives 0 for other text, which would pass for the
// first song.
std::vector<int> numbersOf(const SongList& songs)
{
    std::vector<int> numbers;
    for (const auto& song : songs)
        numbers.push_back(song->title()->toInt());
    return numbers;
}

// The end is left out, so run(1, 43) is the 42 numbers from 1 to 42.
std::vector<int> run(int from, int to)
{
    std::vector<int> numbers;
    for (int i = from; i < to; ++i)
        numbers.push_back(i);
    return numbers;
}

} // namespace

TEST(UpNextSectionsTest, SectionsFollowTheQueuePositionModesAndAddedBlock)
{
    struct Case {
        const char* what;
        int songs;
        std::optional<std::int64_t> current;
        // Start and length of the added block: {5, 3} covers positions 5, 6 and 7.
        std::optional<InstantPlaylist> added;
        RepeatMode mode;
        std::vector<int> addedSection;
        std::vector<int> playingAfter;
        std::vector<int> repeating;
    };
    // The limit of 42 is shared by the sections in order. With 60 songs and position 50, positions
    // 51 to 59 take 9 places and the repeat gets the other 33, from 0 to 32. An added block of 60
    // uses up all 42 and leaves nothing for the songs after it.
    const std::vector<Case> cases{
        {"no current song", 10, std::nullopt, std::nullopt, RepeatMode::all, {}, {}, {}},
        {"last song, repeat off", 10, 9, std::nullopt, RepeatMode::off, {}, {}, {}},
        {"long queue is cut at 42", 100, 0, std::nullopt, RepeatMode::off, {}, run(1, 43), {}},
        {"repeat all fills up to 42", 60, 50, std::nullopt, RepeatMode::all, {}, run(51, 60), run(0, 33)},
        {"repeat all with 42 to come repeats nothing", 100, 10, std::nullopt, RepeatMode::all, {}, run(11, 53), {}},
        {"repeat one shows only the current song", 20, 4, InstantPlaylist{5, 3}, RepeatMode::one, {}, {}, {4}},
        {"added songs come first", 30, 4, InstantPlaylist{5, 3}, RepeatMode::off, {5, 6, 7}, run(8, 30), {}},
        {"added block partly played", 30, 6, InstantPlaylist{5, 3}, RepeatMode::off, {7}, run(8, 30), {}},
        {"added block beyond 42", 100, 0, InstantPlaylist{1, 60}, RepeatMode::off, run(1, 43), {}, {}},
        // After a skip back to before the added block, the songs in between were never added.
        {"skipped back before the added block", 30, 2, InstantPlaylist{5, 3}, RepeatMode::off, {}, run(3, 30), {}},
        {"added block all played", 30, 9, InstantPlaylist{5, 3}, RepeatMode::off, {}, run(10, 30), {}},
    };
    for (const Case& c : cases) {
        const SongList songs = numberedSongs(c.songs);
        const auto sections = makeUpNextSections(songs, c.current, c.added, c.mode);
        EXPECT_EQ(numbersOf(sections.songs[UpNextSections::added]), c.addedSection) << c.what;
        EXPECT_EQ(numbersOf(sections.songs[UpNextSections::playingAfter]), c.playingAfter) << c.what;
        EXPECT_EQ(numbersOf(sections.songs[UpNextSections::repeating]), c.repeating) << c.what;
        // The limit holds for the three sections together, not for each one.
        EXPECT_LE(sections.songs[0].size() + sections.songs[1].size() + sections.songs[2].size(), 42u) << c.what;
    }
}

TEST(UpNextSectionsTest, EveryRowNamesTheQueuePositionOfTheSongItShows)
{
    const SongList songs = numberedSongs(30);
    for (RepeatMode mode : {RepeatMode::off, RepeatMode::all, RepeatMode::one}) {
        // Position 24 of 30 gives 25 to 27 as added and 28 and 29 after them. Repeat all goes on
        // from the start of the queue and repeat one shows 24 itself, so rows must also map to
        // positions that are not ahead of the current one.
        const auto sections = makeUpNextSections(songs, 24, InstantPlaylist{25, 3}, mode);
        for (int section = 0; section < 3; ++section)
            for (std::int64_t row = 0; row < static_cast<std::int64_t>(sections.songs[section].size()); ++row) {
                const auto index = sections.queueIndex(section, row);
                ASSERT_TRUE(index.has_value());
                // Compares the shared pointers, so it must be the very same song object and not
                // one with an equal title.
                EXPECT_EQ(songs[static_cast<std::size_t>(*index)], sections.songs[section][static_cast<std::size_t>(row)])
                    << section << ":" << row;
            }
    }
    const auto none = makeUpNextSections(songs, std::nullopt, std::nullopt, RepeatMode::off);
    EXPECT_FALSE(none.queueIndex(1, 0).has_value());
    const auto some = makeUpNextSections(songs, 3, InstantPlaylist{4, 3}, RepeatMode::off);
    // The block covers 4 to 6, so the first song after it is at 7.
    EXPECT_EQ(some.queueIndex(1, 0), 7);
    // A row past the end of its section gives no position.
    EXPECT_FALSE(some.queueIndex(1, 1000).has_value());
}
