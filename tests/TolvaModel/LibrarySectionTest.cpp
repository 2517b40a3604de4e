// Library sections read back from their exact raw values only.
#include "TolvaModel/Library/LibrarySection.h"

#include <gtest/gtest.h>

#include <unordered_set>

using Tolva::LibrarySection;

// Checks that each library section converts to its raw string and back, that the list of sections
// keeps a fixed order, and that text close to a raw value is refused. It also uses the sections as
// keys in a hashed set.
TEST(LibrarySectionTest, RawValuesInDeclarationOrderRoundTrip)
{
    const std::pair<LibrarySection, const char*> expected[] = {
        {LibrarySection::songs, "Songs"},         {LibrarySection::albums, "Albums"},
        {LibrarySection::artists, "Artists"},     {LibrarySection::playlists, "Playlists"},
        {LibrarySection::genres, "Genres"},       {LibrarySection::composers, "Composers"},
        {LibrarySection::years, "Years"},
    };
    const auto& all = Tolva::allLibrarySections();
    // A wrong count must stop the test, since the loop uses one index for both lists.
    ASSERT_EQ(all.size(), std::size(expected));
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i], expected[i].first);
        EXPECT_EQ(Tolva::rawValue(all[i]), QString::fromUtf8(expected[i].second));
        EXPECT_EQ(Tolva::librarySectionFromRawValue(QString::fromUtf8(expected[i].second)), expected[i].first);
    }
}

TEST(LibrarySectionTest, OnlyExactRawValuesAreRecognised)
{
    // Differences in case, spaces around the word, an empty string and a singular form must all
    // give no section.
    for (const char* text : {"songs", "SONGS", " Songs", "Songs ", "", "Song", "Composer"})
        EXPECT_EQ(Tolva::librarySectionFromRawValue(QString::fromUtf8(text)), std::nullopt) << text;
    EXPECT_EQ(Tolva::librarySectionFromRawValue(QStringLiteral("Composers")), LibrarySection::composers);
}

TEST(LibrarySectionTest, UsableAsHashedKey)
{
    std::unordered_set<LibrarySection> set(Tolva::allLibrarySections().begin(), Tolva::allLibrarySections().end());
    // Songs is already in the set, so this insert must leave the count at 7.
    set.insert(LibrarySection::songs);
    EXPECT_EQ(set.size(), 7u);
}
