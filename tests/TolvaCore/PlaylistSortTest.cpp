// Playlist sorting by each field and direction keeps equal entries in their order.
#include "CoreTestSupport.h"

#include "TolvaCore/Playlists/PlaylistSort.h"

using namespace CoreTest;

namespace {

// Checks PlaylistSort over every field with a small set of songs, then the raw values that stand
// for fields and directions. Songs are built with just the values the sorts compare, and each
// result is turned into short labels so that an expected order reads as one line.
class PlaylistSortTest : public CoreFixture {
protected:
    static SongPtr song(const QString& title, const QString& artist, const std::optional<QString>& album, int track,
                        double duration, qint64 addedSeconds)
    {
        // The last argument joins title, track and artist, so that it differs for each song, as in
        // A1adam and a3Bob.
        auto made = makeSong(title, artist, album, track, title + QString::number(track) + artist);
        made->setPlaybackDuration(duration);
        made->setDateAdded(QDateTime::fromSecsSinceEpoch(addedSeconds, Qt::UTC));
        return made;
    }

    // The track number tells apart titles that differ only in case: "A" on track 1 is A1 and "a"
    // on track 3 is a3.
    static QStringList titles(const SongList& songs)
    {
        QStringList result;
        for (const auto& s : songs)
            result << s->title().value_or("-") + QString::number(s->albumTrackNumber());
        return result;
    }
};

TEST_F(PlaylistSortTest, EachFieldAndDirection)
{
    // The values put the songs in a different order for most fields, so sorting by the wrong one
    // shows. Durations of 30, 10, 20 and 40, for example, give a3, b2, c0, A1 when descending.
    const SongList songs{
        song("b", "Zed", QStringLiteral("Beta"), 2, 30, 300),
        song("A", "adam", QStringLiteral("Beta"), 1, 10, 100),
        song("c", "Eve", std::nullopt, 0, 20, 200),
        song("a", "Bob", QStringLiteral("alpha"), 3, 40, 50),
    };
    using F = PlaylistSortField;
    using D = PlaylistSortDirection;
    struct Case {
        F field;
        D direction;
        QStringList expected;
    };
    // Manual order is the input order, and descending turns it round. Artists are compared without
    // regard to case: adam comes before Bob, though a plain character comparison would put him
    // last.
    const Case cases[] = {
        {F::manual, D::ascending, {"b2", "A1", "c0", "a3"}},
        {F::manual, D::descending, {"a3", "c0", "A1", "b2"}},
        // Equal titles ("A", "a") keep their input order in both directions.
        {F::title, D::ascending, {"A1", "a3", "b2", "c0"}},
        {F::title, D::descending, {"c0", "b2", "A1", "a3"}},
        {F::artist, D::ascending, {"A1", "a3", "c0", "b2"}},
        // No album title sorts first; one album's tracks in track order, reversed when descending.
        {F::album, D::ascending, {"c0", "a3", "A1", "b2"}},
        {F::album, D::descending, {"b2", "A1", "a3", "c0"}},
        {F::dateAdded, D::ascending, {"a3", "A1", "c0", "b2"}},
        {F::duration, D::descending, {"a3", "b2", "c0", "A1"}},
    };
    for (const auto& test : cases) {
        // The numbers printed on failure are the field and direction, since the table rows have no
        // names.
        EXPECT_EQ(titles(PlaylistSort::sort(songs, test.field, test.direction)), test.expected)
            << static_cast<int>(test.field) << "/" << static_cast<int>(test.direction);
    }
}

TEST_F(PlaylistSortTest, RawValuesAndTheirFallbacks)
{
    // The six fields use 0 to 5, so 5 is the last valid number and 6 and -1 give nothing.
    EXPECT_EQ(PlaylistSort::fieldFromRawValue(5), PlaylistSortField::duration);
    EXPECT_EQ(PlaylistSort::fieldFromRawValue(6), std::nullopt);
    EXPECT_EQ(PlaylistSort::fieldFromRawValue(-1), std::nullopt);
    EXPECT_EQ(PlaylistSort::directionFromRawValue(2), std::nullopt);
    // For stored numbers that may be out of range: instead of nothing, these give manual order and
    // ascending.
    EXPECT_EQ(PlaylistSort::fieldOrManual(9), PlaylistSortField::manual);
    EXPECT_EQ(PlaylistSort::directionOrAscending(2), PlaylistSortDirection::ascending);
    EXPECT_EQ(PlaylistSort::directionOrAscending(1), PlaylistSortDirection::descending);
    EXPECT_EQ(PlaylistSort::allFields().size(), 6u);
    EXPECT_EQ(PlaylistSort::symbolName(PlaylistSortField::album), "square.stack");
    EXPECT_EQ(PlaylistSort::localizedTitle(PlaylistSortDirection::descending).startsWith("**"), false);
}

} // namespace
