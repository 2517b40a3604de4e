// Sections hold every visible song under its title's initial, built once per version; a failed read is not kept.
#include "SmallLibraryFixture.h"

#include "TolvaModel/Library/EntityStrings.h"

using namespace Tolva;
using namespace LibraryTesting;
using namespace CollationTesting;

namespace {

class LibrarySectionsTest : public SmallLibraryFixture {
protected:
    // The non-empty sections, each as "<title>: <names>".
    template <class Entity>
    static QStringList filled(const std::vector<std::vector<std::shared_ptr<Entity>>>& sections)
    {
        const QStringList& titles = IndexedCollation::current()->sectionTitles();
        QStringList result;
        for (std::size_t index = 0; index < sections.size(); ++index) {
            if (!sections[index].empty())
                result << titles[qsizetype(index)] + QStringLiteral(": ") + names(sections[index]).join(QLatin1Char(','));
        }
        return result;
    }
};

TEST_F(LibrarySectionsTest, SongSectionsHoldEveryVisibleSongUnderItsTitlesInitial)
{
    const auto sections = library->sections().sortedSongSections();
    ASSERT_EQ(int(sections.size()), sectionCount());
    // The article of "The Wall" is skipped; songs of equal titles follow artist and album; the hidden
    // song is left out; a title starting with a digit goes to the last section.
    EXPECT_EQ(filled(sections), QStringList({"A: alpha,echo", "D: delta", "G: gamma", "J: joga", "L: loose",
                                             "W: wall", "#: pieces"}));
}

TEST_F(LibrarySectionsTest, ArtistSectionsHoldOnlyValidArtists)
{
    EXPECT_EQ(filled(library->sections().sortedArtistSections()),
              QStringList({"B: Björk", "C: Café Tacvba", "P: The Pillows", "S: Solo"}));
}

TEST_F(LibrarySectionsTest, AlbumSectionsFollowTheAlbumSorting)
{
    setAlbumSorting(0);
    bumpVersion();
    EXPECT_EQ(filled(library->sections().sortedAlbumSections()),
              QStringList({"H: Homogenic", "M: Mix Tape", "S: Solo Album", "W: The Wall"}));

    setAlbumSorting(1);
    bumpVersion();
    const QString various = IndexedCollation::current()->sectionTitles()[IndexedCollation::current()->sectionFor(
        EntityStrings::variousArtists())];
    QStringList byArtist = {"B: Homogenic", "P: The Wall", "S: Solo Album", various + QStringLiteral(": Mix Tape")};
    EXPECT_EQ(filled(library->sections().sortedAlbumSections()), byArtist);

    setAlbumSorting(3);
    bumpVersion();
    const auto byYear = library->sections().sortedAlbumSections();
    ASSERT_EQ(byYear.size(), 2u);
    EXPECT_EQ(names(byYear[0]), QStringList({"Solo Album", "Homogenic", "The Wall"}));
    EXPECT_EQ(names(byYear[1]), QStringList({"Mix Tape"}));
}

TEST_F(LibrarySectionsTest, ASectioningIsBuiltOncePerLibraryVersion)
{
    setAlbumSorting(4);
    bumpVersion();
    const auto shuffled = library->sections().sortedAlbumSections();
    ASSERT_EQ(shuffled.size(), 1u);
    EXPECT_EQ(library->sections().sortedAlbumSections(), shuffled);

    // Without a new version the stored sections stand even when the rows change underneath.
    const auto songs = library->sections().sortedSongSections();
    saveRows({row("new", "Aardvark", "Solo", "Solo Album", 9)});
    EXPECT_EQ(library->sections().sortedSongSections(), songs);
    bumpVersion();
    EXPECT_NE(library->sections().sortedSongSections(), songs);
}

// These sections go to other devices as this library; a failed read is no empty library.
TEST_F(LibrarySectionsTest, AFailedReadThrowsAndIsNotKept)
{
    execute("ALTER TABLE songs RENAME TO songs_away");
    bumpVersion();
    for (const auto& read : std::vector<std::function<void()>>{[&] { library->sections().sortedSongSections(); },
                                                                [&] { library->sections().sortedArtistSections(); },
                                                                [&] { library->sections().sortedAlbumSections(); }}) {
        try {
            read();
            ADD_FAILURE() << "a failed read must throw";
        } catch (const LibraryError& error) {
            EXPECT_EQ(error.code(), LibraryErrorCode::readFailed);
        }
    }
    execute("ALTER TABLE songs_away RENAME TO songs");
    EXPECT_EQ(filled(library->sections().sortedArtistSections()).size(), 4);

    library->closeDatabaseForRestore();
    bumpVersion();
    EXPECT_THROW(library->sections().sortedSongSections(), LibraryError);
}

TEST_F(LibrarySectionsTest, AnEmptyLibraryHasEverySectionEmpty)
{
    execute("DELETE FROM songs");
    bumpVersion();
    const auto sections = library->sections().sortedSongSections();
    EXPECT_EQ(int(sections.size()), sectionCount());
    EXPECT_TRUE(filled(sections).isEmpty());
    EXPECT_EQ(int(library->sections().sortedArtistSections().size()), sectionCount());
}

TEST_F(LibrarySectionsTest, CollateKeepsEqualStringsInInputOrderAndSectionsThatOrder)
{
    const auto [ordered, sections] = library->sections().collate(library->lookups().cachedDatabaseSongs(false));
    // Digits sort first in the flat order, yet their section is the last one.
    EXPECT_EQ(names(ordered), QStringList({"pieces", "alpha", "echo", "delta", "gamma", "joga", "loose", "wall"}));
    QStringList flat;
    for (const auto& section : sections)
        flat << names(section);
    EXPECT_EQ(flat, QStringList({"alpha", "echo", "delta", "gamma", "joga", "loose", "wall", "pieces"}));
}

} // namespace
