// A new song's derived columns, computed as it is written, are exactly what the schema's SQL functions give.
#include "LibraryQueryFixture.h"

#include "TolvaKernel/LibraryDatabase/DerivedSongColumns.h"
#include "TolvaKernel/LibraryDatabase/LibrarySchema.h"

#include <string>
#include <vector>

using namespace Tolva;
using TestSupport::TestSong;

namespace {

class DerivedSongColumnsTest : public TestSupport::LibraryQueryTest {
protected:
    // The songs whose stored derived columns differ from what the schema's SQL functions give for their
    // texts (value or type).
    std::vector<QString> songsDifferingFromSQL()
    {
        std::vector<QString> differing;
        database->write("compare", [&](SQLite::Database& db) {
            SQLite::Statement stale(db, "SELECT id FROM songs WHERE (" + LibrarySchema::derivedColumnNames() +
                                            ") IS NOT (" + LibrarySchema::derivedColumnValues("") + ") ORDER BY id");
            while (stale.executeStep())
                differing.push_back(QString::fromUtf8(stale.getColumn(0).getText()));
        });
        return differing;
    }
};

// A new song's derived columns are computed in C++ as it is written; they must be exactly what the
// triggers and the rebuild at open compute in SQL, or the title listing and the search would disagree
// with the rows another write touched.
TEST_F(DerivedSongColumnsTest, ValuesWrittenAtInsertAreThoseTheSQLFunctionsGive)
{
    struct Case {
        const char* id;
        std::optional<QString> title;
        std::optional<QString> artist;
        std::optional<QString> albumArtist;
        std::optional<QString> album;
    };
    const QString loneSurrogate = QString(QChar(0xD800)) + QStringLiteral("x");
    const std::vector<Case> cases = {
        {"ascii", QStringLiteral("Blue in Green"), QStringLiteral("Miles"), std::nullopt, QStringLiteral("Kind of Blue")},
        {"article", QStringLiteral("The Long Road"), QStringLiteral("The Band"), QStringLiteral("The Band"), QStringLiteral("The Album")},
        {"article alone", QStringLiteral("The"), std::nullopt, std::nullopt, std::nullopt},
        {"article lower", QStringLiteral("an apple"), QStringLiteral("a band"), std::nullopt, QStringLiteral("An Album")},
        {"empty", QString(), QString(), QString(), QString()},
        {"null", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"empty album artist", QStringLiteral("Song"), QStringLiteral("Track Artist"), QString(), QStringLiteral("A")},
        {"accents", QStringLiteral("Ça été Ünïcödé"), QStringLiteral("Björk"), std::nullopt, QStringLiteral("Ópera")},
        {"decomposed", QStringLiteral("Cafe\u0301"), QStringLiteral("Ame\u0301lie"), std::nullopt, std::nullopt},
        {"sharp s", QStringLiteral("Straße"), std::nullopt, QStringLiteral("ß"), QStringLiteral("STRASSE")},
        {"dotted I", QStringLiteral("İstanbul"), QStringLiteral("IŞIK"), std::nullopt, QStringLiteral("ı")},
        {"greek", QStringLiteral("Η Ελλάδα ΣΟΦΙΑ"), QStringLiteral("Όμηρος"), std::nullopt, QStringLiteral("Ἀθῆναι")},
        {"cjk", QStringLiteral("日本語の歌"), QStringLiteral("アーティスト"), std::nullopt, QStringLiteral("한국어")},
        {"outside the basic plane", QStringLiteral("🎵 Song 𝔘\U0001D167"), QStringLiteral("𝔄rtist"), std::nullopt,
         QStringLiteral("🎶")},
        {"full width", QStringLiteral("ＡＢＣ The"), QStringLiteral("ｔｈｅ"), std::nullopt, std::nullopt},
        {"spaces", QStringLiteral("  The  Spaced "), QStringLiteral(" "), std::nullopt, QStringLiteral("\t")},
        {"lone surrogate", loneSurrogate, loneSurrogate, std::nullopt, loneSurrogate},
    };
    for (const char* language : {"en", "es", "de"}) {
        VeskKitCore::LocalizedPrefixes::setLanguageCodeForTesting(QString::fromLatin1(language));
        database = LibraryDatabase::openInMemory();
        std::vector<SongRecord> records;
        for (const Case& song : cases)
            records.push_back(TestSong(QString::fromLatin1(song.id))
                                  .title(song.title)
                                  .artist(song.artist)
                                  .albumArtist(song.albumArtist)
                                  .album(song.album)
                                  .record());
        database->writes().saveSongRecords(records);
        EXPECT_EQ(songsDifferingFromSQL(), std::vector<QString>{}) << language;
    }
}

// Each value on its own, so that a fault shows in the column it is in.
TEST_F(DerivedSongColumnsTest, ComputesTheSearchableAndSortableTitleAndTheOrderKey)
{
    const DerivedSongColumns derived =
        DerivedSongColumns::of(TestSong("a").title(QStringLiteral("The Café")).artist(QStringLiteral("Zed")).record());
    EXPECT_EQ(derived.searchableString, "the cafe");
    EXPECT_EQ(derived.sortableTitle, "Café");
    const DerivedSongColumns later =
        DerivedSongColumns::of(TestSong("b").title(QStringLiteral("Cafés")).artist(QStringLiteral("Alpha")).record());
    EXPECT_LT(derived.titleOrderKey, later.titleOrderKey);
    const DerivedSongColumns sameTitle =
        DerivedSongColumns::of(TestSong("c").title(QStringLiteral("café")).artist(QStringLiteral("Alpha")).record());
    EXPECT_LT(sameTitle.titleOrderKey, derived.titleOrderKey);
}

} // namespace
