// The title index patched for a change equals one read afresh, and its scan answers in row order.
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
        const SongTitleIndex fresh(2, readAll());
        EXPECT_EQ(database().read("test", [](SQLite::Database& db) { return SongTitleIndex::read(db, 2); })->entries(),
                  fresh.entries());
        for (const QString& text : {QStringLiteral("a"), QStringLiteral("e"), QStringLiteral("omega")})
            EXPECT_EQ(patch.index->identifiersContaining(text), fresh.identifiersContaining(text)) << text.toStdString();
    }
}

TEST_F(SongTitleIndexTest, TheScanAnswersInRowOrder)
{
    const SongTitleIndex index(1, readAll());
    EXPECT_EQ(index.identifiersContaining(QStringLiteral("alpha")), (std::vector<QString>{"alpha", "echo"}));
    EXPECT_EQ(index.identifiersContaining(QStringLiteral("joga")), std::vector<QString>{"joga"});
    EXPECT_EQ(index.identifiersContaining(QStringLiteral("zz")), std::vector<QString>());
}

// A title matches only within itself: a text that runs from one title into the next is no hit, a title
// with several hits is found once, and the empty text finds every song, the untitled ones too.
TEST(SongTitleIndexScan, HitsStayWithinOneTitle)
{
    const SongTitleIndex index(1, {{1, "ab", "one", 0}, {2, "", "empty", 0}, {3, "cd", "two", 0}, {4, "abab", "three", 0},
                                   {5, "b", "four", 0}});
    const struct {
        const char* text;
        std::vector<QString> found;
    } cases[] = {
        {"bc", {}},
        {"dab", {}},
        {"babb", {}},
        {"ab", {"one", "three"}},
        {"b", {"one", "three", "four"}},
        {"d", {"two"}},
        {"abab", {"three"}},
        {"", {"one", "empty", "two", "three", "four"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(index.identifiersContaining(QString::fromUtf8(c.text)), c.found) << c.text;
}

// Over many chunks, and after a patch that retitles, removes and adds songs, the scan finds what a
// check of every title finds.
TEST(SongTitleIndexScan, ManyChunksAnswerAsEveryTitleChecked)
{
    // Identifiers of more than one byte a character are kept as UTF-8 in a sealed chunk.
    const auto id = [](int row) { return (row % 2 ? QStringLiteral("s%1") : QStringLiteral("é%1")).arg(row); };
    std::vector<SongTitleIndex::Entry> entries;
    for (int row = 1; row <= 3000; ++row)
        entries.push_back({row, QStringLiteral("t%1 x").arg(row * 7), id(row), 0});
    const auto checked = [](const std::vector<SongTitleIndex::Entry>& all, const QString& text) {
        std::vector<QString> found;
        for (const auto& entry : all)
            if (entry.foldedTitle.contains(text))
                found.push_back(entry.identifier);
        return found;
    };
    const SongTitleIndex index(1, entries);
    std::vector<SongTitleIndex::Entry> rows{{10, "brand new 77", id(10), 0}, {3001, "late 77", id(3001), 0}};
    const auto patch = index.patched(2, {id(10), id(20), id(3001)}, rows);
    std::vector<SongTitleIndex::Entry> after;
    for (const auto& entry : entries)
        if (entry.rowid != 20)
            after.push_back(entry.rowid == 10 ? rows[0] : entry);
    after.push_back(rows[1]);
    for (const QString& text : {QStringLiteral("77"), QStringLiteral("xt"), QStringLiteral("1 x"), QStringLiteral("t21")}) {
        EXPECT_EQ(index.identifiersContaining(text), checked(entries, text)) << text.toStdString();
        EXPECT_EQ(patch.index->identifiersContaining(text), checked(after, text)) << text.toStdString();
    }
    // Every position names the song there, in row order, across the chunks the patch copied and shared.
    const std::vector<std::uint32_t> everyPosition = patch.index->positionsContaining(QString()).value();
    ASSERT_EQ(everyPosition.size(), after.size());
    for (std::size_t position = 0; position < after.size(); ++position) {
        EXPECT_EQ(everyPosition[position], position);
        EXPECT_EQ(patch.index->identifierAt(std::uint32_t(position)), after[position].identifier) << position;
    }
}

} // namespace
