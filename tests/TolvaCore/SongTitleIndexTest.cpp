#include "SmallLibraryFixture.h"

#include "TolvaCore/Library/Reading/SongTitleIndex.h"

using namespace Tolva;
using namespace LibraryTesting;

namespace {

class SongTitleIndexTest : public SmallLibraryFixture {
protected:
    std::vector<SongTitleIndex::Entry> readAll()
    {
        return database().read("test", [](SQLite::Database& db) { return SongTitleIndex::readAll(db); });
    }
    std::vector<SongTitleIndex::Entry> readSongs(const QSet<QString>& ids)
    {
        return database().read("test", [&](SQLite::Database& db) { return SongTitleIndex::readSongs(db, ids); });
    }
};

// An index patched with the rows of the songs a change names equals the index read afresh after it,
// and says whether albums and artists may have moved.
TEST_F(SongTitleIndexTest, APatchedIndexEqualsOneReadAfresh)
{
    struct Case {
        const char* name;
        std::vector<const char*> sql;
        QSet<QString> changed;
        bool groupingsKept;
        std::vector<SongRecord> added = {};
    };
    const Case cases[] = {
        {"retitle", {"UPDATE songs SET title = 'Omega' WHERE id = 'alpha'"}, {"alpha"}, true},
        {"retitle two, one unchanged",
         {"UPDATE songs SET title = 'Zeta' WHERE id = 'joga'"}, {"joga", "wall"}, true},
        {"remove", {"DELETE FROM songs WHERE id = 'beta'"}, {"beta"}, false},
        {"add", {}, {"new"}, false, {row("new", "Newcomer", "Solo", "Solo Album", 9)}},
        {"album moved", {"UPDATE songs SET album_title = 'Elsewhere' WHERE id = 'wall'"}, {"wall"}, false},
        {"artist renamed", {"UPDATE songs SET artist_name = 'Someone' WHERE id = 'delta'"}, {"delta"}, false},
        {"compilation flag", {"UPDATE songs SET is_part_of_compilation = 1 WHERE id = 'loose'"}, {"loose"}, false},
        {"remove, add and retitle at once",
         {"DELETE FROM songs WHERE id = 'gamma'", "UPDATE songs SET title = 'Echo Two' WHERE id = 'echo'"},
         {"gamma", "late", "echo"}, false, {row("late", "Late Arrival", nullptr, nullptr, 10)}},
        {"named but unknown", {}, {"nobody"}, true},
    };
    // Each change follows the ones before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SongTitleIndex before(1, readAll());
        for (const char* sql : c.sql)
            execute(sql);
        if (!c.added.empty())
            saveRows(c.added);
        const auto patch = before.patched(2, c.changed, readSongs(c.changed));
        EXPECT_EQ(patch.index->version(), 2u);
        EXPECT_EQ(patch.index->entries(), readAll());
        EXPECT_EQ(patch.groupingsKept, c.groupingsKept);
    }
}

TEST_F(SongTitleIndexTest, TheScanAnswersInRowOrder)
{
    const SongTitleIndex index(1, readAll());
    EXPECT_EQ(index.identifiersContaining(QStringLiteral("alpha")), (std::vector<QString>{"alpha", "echo"}));
    EXPECT_EQ(index.identifiersContaining(QStringLiteral("joga")), std::vector<QString>{"joga"});
    EXPECT_TRUE(index.identifiersContaining(QStringLiteral("zz")).empty());
}

} // namespace
