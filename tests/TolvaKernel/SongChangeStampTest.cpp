// Every write of a song row draws a new change stamp, and nothing else does.
#include "LibraryQueryFixture.h"

#include "TolvaKernel/LibraryDatabase/SongChangeStamp.h"

using namespace Tolva;
using TestSupport::TestSong;

namespace {

// A saved copy of what was read from the songs is used only while the stamp is the one it was made
// under: every write of a song row must draw a new one, and nothing else may.
class SongChangeStampTest : public TestSupport::LibraryQueryTest {
protected:
    QByteArray stamp()
    {
        return database->read("test stamp", [](SQLite::Database& db) { return SongChangeStamp::read(db); });
    }
};

TEST_F(SongChangeStampTest, EveryWriteOfASongDrawsANewStampAndNothingElseDoes)
{
    add(TestSong(QStringLiteral("a")).title(QStringLiteral("One")));
    add(TestSong(QStringLiteral("b")).title(QStringLiteral("Two")));
    struct Case {
        const char* edit;
        bool changes;
    };
    const Case cases[] = {
        {"UPDATE songs SET title = 'Uno' WHERE id = 'a'", true},
        {"UPDATE songs SET bitrate = 320 WHERE id = 'b'", true},
        {"UPDATE songs SET id = 'c' WHERE id = 'b'", true},
        {"INSERT INTO songs (id, asset_url, date_added, date_imported) VALUES ('d', 'file:///d', '2020', '2020')", true},
        {"DELETE FROM songs WHERE id = 'd'", true},
        {"INSERT INTO user_metadata (song_id, play_count, last_modified) VALUES ('a', 3, '2024-01-01 00:00:00.000')", false},
        {"UPDATE songs SET title = 'Nothing' WHERE id = 'missing'", false},
    };
    for (const Case& c : cases) {
        const QByteArray before = stamp();
        execute(c.edit);
        EXPECT_EQ(stamp() != before, c.changes) << c.edit;
    }
}

} // namespace
