// The title index's copy on disk answers as its index did; a stale, damaged, old or foreign copy never answers.
#include "TolvaCore/Library/Reading/SongTitleIndex.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <optional>

#include <vector>

using namespace Tolva;

namespace {

// The copy of the title index kept beside the library: read back it answers as the index it was made
// from, and a copy that is stale, damaged or of another kind is never read.
class SongTitleIndexFileTest : public ::testing::Test {
protected:
    static std::vector<SongTitleIndex::Entry> entries(int count)
    {
        std::vector<SongTitleIndex::Entry> all;
        for (int row = 1; row <= count; ++row) {
            all.push_back({row * 3, row % 5 ? QStringLiteral("tïtle %1 x").arg(row * 7) : QString(),
                           (row % 2 ? QStringLiteral("s%1") : QStringLiteral("é/%1.mp3")).arg(row), std::size_t(row) * 977});
        }
        return all;
    }

    QString path() const { return directory.path() + QStringLiteral("/Tolva Library.sqlite.titles"); }

    QByteArray saved() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void overwrite(const QByteArray& bytes) const
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    QTemporaryDir directory;
};

TEST_F(SongTitleIndexFileTest, ACopyReadBackAnswersAsTheIndexItWasMadeFrom)
{
    const SongTitleIndex index(4, entries(1300));
    // A patched index holds chunks with whole entries; its copy is sealed as it is written.
    std::vector<SongTitleIndex::Entry> rows{{30, QStringLiteral("brand new 77"), QStringLiteral("é/10.mp3"), 5}};
    const auto patched = index.patched(5, {QStringLiteral("é/10.mp3"), QStringLiteral("é/20.mp3")}, rows).index;
    for (const auto& [made, version] : {std::pair{&index, 4}, std::pair{patched.get(), 5}}) {
        made->save(path(), "stamp-1");
        const auto loaded = SongTitleIndex::load(path(), "stamp-1", 9);
        ASSERT_TRUE(loaded) << version;
        EXPECT_EQ(loaded->version(), 9u);
        EXPECT_TRUE(loaded->isWhole()) << version;
        EXPECT_EQ(loaded->entries(), made->entries()) << version;
        const std::vector<SongTitleIndex::Entry> all = made->entries().value();
        for (const QString& text : {QStringLiteral("77"), QStringLiteral("ï"), QStringLiteral("1 x"), QString()}) {
            EXPECT_EQ(loaded->identifiersContaining(text), made->identifiersContaining(text)) << text.toStdString();
            // The rows of the songs found, across chunks, as the entries hold them.
            const std::vector<std::uint32_t> found = loaded->positionsContaining(text).value();
            std::vector<std::int64_t> rows;
            for (const std::uint32_t position : found)
                rows.push_back(all[position].rowid);
            EXPECT_EQ(loaded->rowidsAt(found), rows) << text.toStdString();
            EXPECT_EQ(made->rowidsAt(found), rows) << text.toStdString();
        }
        // A loaded index is patched as any other.
        const auto again = loaded->patched(10, {QStringLiteral("s1")}, {});
        EXPECT_EQ(again.index->size(), made->size() - 1);
    }
}

// Loaded titles are copies: they stay whole after the index and its mapped file are gone.
TEST_F(SongTitleIndexFileTest, EntriesOutliveTheLoadedIndex)
{
    SongTitleIndex(1, entries(3)).save(path(), "s");
    std::vector<SongTitleIndex::Entry> kept = SongTitleIndex::load(path(), "s", 1)->entries().value();
    ASSERT_TRUE(QFile::remove(path()));
    EXPECT_EQ(kept, entries(3));
}

TEST_F(SongTitleIndexFileTest, NoCopyIsReadUnlessItIsWholeAndOfThisStamp)
{
    SongTitleIndex(1, entries(700)).save(path(), "stamp-1");
    const QByteArray whole = saved();
    ASSERT_GT(whole.size(), 1000);
    EXPECT_FALSE(SongTitleIndex::load(path(), "stamp-2", 1)) << "stale";
    EXPECT_FALSE(SongTitleIndex::load(path(), "stamp-", 1)) << "stale";
    EXPECT_FALSE(SongTitleIndex::load(directory.path() + QStringLiteral("/missing"), "stamp-1", 1));

    // Cut short anywhere, or with bytes after its last part, the copy is not read.
    for (const qsizetype length : {qsizetype(0), qsizetype(7), qsizetype(103), qsizetype(104), qsizetype(200), whole.size() / 2,
                                   whole.size() - 8, whole.size() - 1}) {
        overwrite(whole.left(length));
        EXPECT_FALSE(SongTitleIndex::load(path(), "stamp-1", 1)) << "cut to " << length;
    }
    overwrite(whole + QByteArray(8, '\0'));
    EXPECT_FALSE(SongTitleIndex::load(path(), "stamp-1", 1)) << "with bytes after the last chunk";
    overwrite(whole);
    EXPECT_TRUE(SongTitleIndex::load(path(), "stamp-1", 1));
}

// The copy of the format before, and a copy damaged anywhere, never answers: a damaged header or table
// of chunks is refused at the load, a damaged chunk where the answer reads it (its titles by a scan,
// the rest by an identifier), while the chunks left whole still answer.
TEST_F(SongTitleIndexFileTest, ADamagedCopyNeverAnswersWhatItsDamagedPartHolds)
{
    const std::vector<SongTitleIndex::Entry> written = entries(700);
    const SongTitleIndex index(1, written);
    index.save(path(), "stamp-1");
    const QByteArray whole = saved();
    // The header is 104 bytes, then the table: a record of 56 bytes for each of the two chunks (512
    // and 188 entries). The titles part of each chunk follows (its title ends of 4 bytes each, then its
    // titles), then the rest of each (rows and groupings of 8 bytes, identifier ends of 4, identifiers).
    const qsizetype titles = 104 + 2 * 56;
    const qsizetype firstTitles = 512 * 4;
    const qsizetype rest = whole.indexOf(QByteArray("s1", 2));
    ASSERT_GT(rest, titles);
    enum class Refused { atLoad, byScan, byIdentifier };
    struct Damage {
        const char* what;
        qsizetype offset;
        Refused refused;
    };
    const Damage damages[] = {
        {"magic", 0, Refused::atLoad},
        {"chunk count", 88, Refused::atLoad},
        {"table checksum", 96, Refused::atLoad},
        {"entries", 104, Refused::atLoad},
        {"title length", 112, Refused::atLoad},
        {"last row of the second chunk", 56 + 136, Refused::atLoad},
        {"titles checksum", 144, Refused::atLoad},
        {"a title end", titles + 8, Refused::byScan},
        {"a title", titles + firstTitles + 10, Refused::byScan},
        {"a row", rest - 512 * 4 - 512 * 16 + 8, Refused::byIdentifier},
        {"an identifier", rest + 1, Refused::byIdentifier},
    };
    for (const Damage& damage : damages) {
        QByteArray bytes = whole;
        bytes[damage.offset] = char(bytes[damage.offset] ^ 0x5a);
        overwrite(bytes);
        const auto loaded = SongTitleIndex::load(path(), "stamp-1", 1);
        if (damage.refused == Refused::atLoad) {
            EXPECT_FALSE(loaded) << damage.what;
            continue;
        }
        ASSERT_TRUE(loaded) << damage.what;
        EXPECT_FALSE(loaded->isWhole()) << damage.what;
        EXPECT_EQ(loaded->size(), written.size()) << damage.what;
        EXPECT_EQ(loaded->entries(), std::nullopt) << damage.what;
        EXPECT_EQ(loaded->identifiersContaining(QStringLiteral("x")), std::nullopt) << damage.what;
        EXPECT_EQ(loaded->positionsContaining(QStringLiteral("x")).has_value(), damage.refused == Refused::byIdentifier)
            << damage.what;
        // The second chunk is whole: its identifiers still answer.
        EXPECT_EQ(loaded->identifierAt(600), written[600].identifier) << damage.what;
        EXPECT_EQ(loaded->rowidsAt({600, 699}), (std::vector<std::int64_t>{written[600].rowid, written[699].rowid})) << damage.what;
        // Rows lie in the rest of a chunk: damaged titles leave them readable.
        EXPECT_EQ(loaded->rowidsAt({3, 600}).has_value(), damage.refused == Refused::byScan) << damage.what;
        EXPECT_FALSE(loaded->patched(2, {QStringLiteral("s1")}, {}).index) << damage.what;
    }

    // A copy of the format before is not read, even with the stamp given.
    QByteArray older = whole;
    older[8] = 1;
    overwrite(older);
    EXPECT_FALSE(SongTitleIndex::load(path(), "stamp-1", 1));
}

} // namespace
