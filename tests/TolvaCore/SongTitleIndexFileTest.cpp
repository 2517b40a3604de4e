// The title index's copy on disk answers as its index did; a stale, damaged or foreign copy is never read.
#include "TolvaCore/Library/Reading/SongTitleIndex.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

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
        EXPECT_EQ(loaded->entries(), made->entries()) << version;
        for (const QString& text : {QStringLiteral("77"), QStringLiteral("ï"), QStringLiteral("1 x"), QString()})
            EXPECT_EQ(loaded->identifiersContaining(text), made->identifiersContaining(text)) << text.toStdString();
        // A loaded index is patched as any other.
        const auto again = loaded->patched(10, {QStringLiteral("s1")}, {});
        EXPECT_EQ(again.index->size(), made->size() - 1);
    }
}

// Loaded titles are copies: they stay whole after the index and its mapped file are gone.
TEST_F(SongTitleIndexFileTest, EntriesOutliveTheLoadedIndex)
{
    SongTitleIndex(1, entries(3)).save(path(), "s");
    std::vector<SongTitleIndex::Entry> kept = SongTitleIndex::load(path(), "s", 1)->entries();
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

    // Cut short anywhere, or with any of its sizes and ends damaged, the copy is not read.
    for (const qsizetype length : {qsizetype(0), qsizetype(7), qsizetype(103), qsizetype(104), qsizetype(200), whole.size() / 2,
                                   whole.size() - 8, whole.size() - 1}) {
        overwrite(whole.left(length));
        EXPECT_FALSE(SongTitleIndex::load(path(), "stamp-1", 1)) << "cut to " << length;
    }
    overwrite(whole + QByteArray(8, '\0'));
    EXPECT_FALSE(SongTitleIndex::load(path(), "stamp-1", 1)) << "with bytes after the last chunk";
    struct Damage {
        const char* what;
        qsizetype offset;
    };
    // The header is 104 bytes, a chunk's sizes 24, then its rows, groupings, title ends and identifier
    // ends of 8 bytes each, then its titles.
    const Damage damages[] = {
        {"magic", 0},           {"format", 8},           {"chunk count", 88},         {"checksum", 96},
        {"entries", 104},       {"title length", 112},   {"identifier length", 120},  {"first row", 128},
        {"a grouping", 128 + 512 * 8 + 16}, {"a title end", 128 + 512 * 16 + 8}, {"a title", 128 + 512 * 32 + 10},
    };
    for (const Damage& damage : damages) {
        QByteArray bytes = whole;
        bytes[damage.offset] = char(bytes[damage.offset] ^ 0x5a);
        bytes[damage.offset + 3] = char(bytes[damage.offset + 3] ^ 0x7f);
        overwrite(bytes);
        EXPECT_FALSE(SongTitleIndex::load(path(), "stamp-1", 1)) << damage.what;
    }
    overwrite(whole);
    EXPECT_TRUE(SongTitleIndex::load(path(), "stamp-1", 1));
}

} // namespace
