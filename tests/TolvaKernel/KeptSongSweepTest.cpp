// The sweep of kept songs removes exactly what a whole read would, on every page size.
#include "LibraryQueryFixture.h"

#include "TolvaKernel/LibraryDatabase/KeptSongSweep.h"

#include <QStringList>

using namespace Tolva;
using TestSupport::TestSong;

namespace {

// Runs KeptSongSweep over a small library and checks its result against a second one that
// fromRecords works out row by row from whole song records. The main test crosses a table of kept
// locations with several page sizes, so a row lost or read twice at a page boundary shows as a
// wrong count or a wrong set. Two further tests cover gaps left by deleted rows and a library
// without rows. Locations are compared as sorted texts, because a QSet keeps no dependable order.
class KeptSongSweepTest : public TestSupport::LibraryQueryTest {
protected:
    // Every row's location as a whole record read gives it: what the sweep must agree with.
    KeptSongSweep fromRecords(const QSet<QUrl>& kept) const
    {
        KeptSongSweep expected;
        for (const SongRecord& record : database->utility().fetchAllSongRecords()) {
            ++expected.songCount;
            const bool fileBased = !record.isSystemLibraryItem;
            expected.fileBasedCount += fileBased ? 1 : 0;
            // A row whose location cannot be resolved becomes an empty URL here and is skipped
            // below. It has already been counted, so it adds to songCount and fileBasedCount but
            // never to the removals.
            const QUrl url = SongRecord::resolvedAssetURL(record.filename, record.assetURL).value_or(QUrl());
            if (url.isEmpty() || kept.contains(url))
                continue;
            expected.removed.insert(url);
            // Counts rows, whereas removed holds each location once: two rows of one file add one
            // URL and two removals.
            expected.fileBasedRemovals += fileBased ? 1 : 0;
        }
        return expected;
    }

    static QStringList texts(const QSet<QUrl>& urls)
    {
        QStringList list;
        for (const QUrl& url : urls)
            list.push_back(url.toString());
        list.sort();
        return list;
    }
};

QSet<QUrl> urls(const QStringList& texts)
{
    QSet<QUrl> set;
    for (const QString& text : texts)
        set.insert(QUrl(text));
    return set;
}

TEST_F(KeptSongSweepTest, RemovesWhatAWholeReadRemovesOnEveryPageSize)
{
    useMusicFolder(QStringLiteral("/lib"));
    add(TestSong("kept").filename(QStringLiteral("A/kept.flac")));
    add(TestSong("gone").filename(QStringLiteral("A/gone.flac")));
    // Two rows naming one file.
    add(TestSong("twinA").filename(QStringLiteral("T/twin.mp3")).assetURL(QStringLiteral("file:///old/twinA.mp3")));
    add(TestSong("twinB").filename(QStringLiteral("T/twin.mp3")).assetURL(QStringLiteral("file:///old/twinB.mp3")));
    // A path without a scheme, which has to come out as a file URL.
    add(TestSong("bare").filename(std::nullopt).assetURL(QStringLiteral("/elsewhere/bare path.ogg")));
    // Leads out of the music folder and yields no location: the row is counted, but no case lists
    // it as removed.
    add(TestSong("unsafe").filename(QStringLiteral("../outside.mp3")));
    // The one row of the eight that is not file based, hence the 7 expected below.
    add(TestSong("system").filename(std::nullopt).assetURL(QStringLiteral("ipod-library://item?id=7")).systemLibraryItem());
    add(TestSong("remote").filename(QStringLiteral("https://host/x.mp3")).assetURL(QStringLiteral("https://host/x.mp3")));

    struct Case {
        const char* name;
        QStringList kept;
        QStringList removed;
        // In rows, not locations. With nothing kept, removed has 6 entries and this is 6 too, but
        // for different reasons: the twins count twice here and the system item not at all.
        int fileBasedRemovals;
    };
    const QString keptFile = QStringLiteral("file:///lib/A/kept.flac");
    const QString goneFile = QStringLiteral("file:///lib/A/gone.flac");
    const QString twin = QStringLiteral("file:///lib/T/twin.mp3");
    const QString bare = QStringLiteral("file:///elsewhere/bare path.ogg");
    const QString system = QStringLiteral("ipod-library://item?id=7");
    const QString remote = QStringLiteral("https://host/x.mp3");
    const std::vector<Case> cases = {
        {"everything listed", {keptFile, goneFile, twin, bare, system, remote}, {}, 0},
        {"one file gone", {keptFile, twin, bare, system, remote}, {goneFile}, 1},
        {"two rows of one file gone", {keptFile, goneFile, bare, system, remote}, {twin}, 2},
        {"a system item gone", {keptFile, goneFile, twin, bare, remote}, {system}, 0},
        {"nothing listed", {}, {keptFile, goneFile, twin, bare, system, remote}, 6},
        {"unknown locations listed", {QStringLiteral("file:///lib/other.mp3")},
         {keptFile, goneFile, twin, bare, system, remote}, 6},
    };
    for (const Case& c : cases) {
        const QSet<QUrl> kept = urls(c.kept);
        const KeptSongSweep expected = fromRecords(kept);
        // With eight rows, 1 gives a page for each row, 3 leaves a short last page, 8 fills one
        // page exactly and 2000 is larger than the library.
        for (const std::size_t pageSize : {std::size_t(1), std::size_t(3), std::size_t(8), std::size_t(2000)}) {
            SCOPED_TRACE(testing::Message() << c.name << ", pages of " << pageSize);
            const KeptSongSweep sweep = KeptSongSweep::run(database->maintenance(), kept, pageSize);
            EXPECT_EQ(texts(sweep.removed), texts(expected.removed));
            // The list written by hand catches a mistake that the sweep and fromRecords would
            // share.
            EXPECT_EQ(texts(sweep.removed), texts(urls(c.removed)));
            EXPECT_EQ(sweep.songCount, 8);
            EXPECT_EQ(sweep.songCount, expected.songCount);
            EXPECT_EQ(sweep.fileBasedCount, 7);
            EXPECT_EQ(sweep.fileBasedCount, expected.fileBasedCount);
            EXPECT_EQ(sweep.fileBasedRemovals, c.fileBasedRemovals);
            EXPECT_EQ(sweep.fileBasedRemovals, expected.fileBasedRemovals);
        }
    }
}

TEST_F(KeptSongSweepTest, RowsAfterDeletedOnesAreStillRead)
{
    for (int index = 0; index < 7; ++index)
        add(TestSong(QStringLiteral("s%1").arg(index)).filename(std::nullopt)
                .assetURL(QStringLiteral("file:///m/%1.mp3").arg(index)));
    // Gaps in the row numbers fall on page boundaries.
    execute("DELETE FROM songs WHERE id IN ('s1', 's2', 's4')");
    // s0, s3, s5 and s6 remain. Stepping by row number instead of by rows found could stop early
    // at a gap; s0 is kept, the other three must go.
    const KeptSongSweep sweep = KeptSongSweep::run(database->maintenance(), urls({QStringLiteral("file:///m/0.mp3")}), 2);
    EXPECT_EQ(sweep.songCount, 4);
    EXPECT_EQ(texts(sweep.removed),
              QStringList({QStringLiteral("file:///m/3.mp3"), QStringLiteral("file:///m/5.mp3"),
                           QStringLiteral("file:///m/6.mp3")}));
}

TEST_F(KeptSongSweepTest, AnEmptyLibraryRemovesNothing)
{
    // Nothing is kept, so a row would be removed if there were one.
    const KeptSongSweep sweep = KeptSongSweep::run(database->maintenance(), {}, 4);
    EXPECT_TRUE(sweep.removed.isEmpty());
    EXPECT_EQ(sweep.songCount, 0);
    EXPECT_EQ(sweep.fileBasedCount, 0);
}

} // namespace
