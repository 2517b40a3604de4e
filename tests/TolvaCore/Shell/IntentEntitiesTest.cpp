// Intent entities resolve by exact names, keep their identifiers whole and answer in library order.
#include "TolvaCore/Shell/Intents/IntentEntities.h"

#include "../SmallLibraryFixture.h"

#include "TolvaModel/Entities/Playlist.h"

#include <gtest/gtest.h>

using namespace Tolva;

namespace {

// Keeps order and duplicates, so comparing the result checks both along with the names.
QStringList ids(const std::vector<NamedEntity>& entities)
{
    QStringList list;
    for (const auto& entity : entities)
        list << entity.id;
    return list;
}

TEST(AlbumEntityTest, IdentifiersKeepTheirSeparatorAndParseBack)
{
    // An identifier is the title, the character U+0001 and the artist. Without a separator the
    // whole text is the title, and an empty artist parses as no artist rather than an empty name.
    // With two separators, as in A, B, C, the artist is B and the third piece is dropped.
    const struct {
        QString identifier;
        QString title;
        std::optional<QString> artist;
    } cases[] = {
        {AlbumEntity::makeIdentifier(QStringLiteral("Homogenic"), QStringLiteral("Björk")), QStringLiteral("Homogenic"), QStringLiteral("Björk")},
        {AlbumEntity::makeIdentifier(QStringLiteral("Untitled"), QString()), QStringLiteral("Untitled"), std::nullopt},
        {QStringLiteral("No separator"), QStringLiteral("No separator"), std::nullopt},
        {QStringLiteral("A\u0001B\u0001C"), QStringLiteral("A"), QStringLiteral("B")},
        {QString(), QString(), std::nullopt},
    };
    for (const auto& testCase : cases) {
        const auto parsed = AlbumEntity::parseIdentifier(testCase.identifier);
        EXPECT_EQ(parsed.title, testCase.title);
        EXPECT_EQ(parsed.artist, testCase.artist);
    }
    // The separator stays even when there is no artist.
    EXPECT_EQ(AlbumEntity::makeIdentifier(QStringLiteral("T"), QString()), QStringLiteral("T\u0001"));
}

class IntentEntitiesTest : public LibraryTesting::SmallLibraryFixture {
protected:
    void SetUp() override
    {
        // The base fixture has to run first, as the library used on the next line comes from it.
        SmallLibraryFixture::SetUp();
        // "Classic Rock" goes in before "Rock", and the search test below expects them back in
        // that order.
        library->listManager()->setUserPlaylists(
            {std::make_shared<Playlist>(QStringLiteral("Classic Rock"), SongList{}),
             std::make_shared<Playlist>(QStringLiteral("Rock"), SongList{})});
    }
};

TEST_F(IntentEntitiesTest, StoredAlbumsResolveByTitleAndArtistOnly)
{
    // Three stored identifiers give two albums. The second has a title that exists but the wrong
    // artist, so it is dropped instead of falling back to a title match. The third names no
    // artist, so its title alone is enough.
    const QStringList stored = {AlbumEntity::makeIdentifier(QStringLiteral("Homogenic"), QStringLiteral("Björk")),
                                AlbumEntity::makeIdentifier(QStringLiteral("Homogenic"), QStringLiteral("Someone Else")),
                                QStringLiteral("Solo Album")};
    const auto albums = IntentQueries::albumsFor(*library, stored);
    ASSERT_EQ(albums.size(), 2u);
    EXPECT_EQ(albums[0].title, QStringLiteral("Homogenic"));
    EXPECT_EQ(albums[0].artist, QStringLiteral("Björk"));
    // The album comes back with its full identifier, artist included, not the short form that was
    // stored.
    EXPECT_EQ(albums[1].id, AlbumEntity::makeIdentifier(QStringLiteral("Solo Album"), QStringLiteral("Solo")));
}

TEST_F(IntentEntitiesTest, ArtistsAndPlaylistsResolveByExactName)
{
    // A name asked for twice is answered twice, and "björk" finds nothing because case counts
    // here.
    EXPECT_EQ(ids(IntentQueries::artistsFor(*library, {QStringLiteral("Björk"), QStringLiteral("björk"), QStringLiteral("Björk")})),
              (QStringList{QStringLiteral("Björk"), QStringLiteral("Björk")}));
    // "Classic" is only the start of a playlist's name, so it does not resolve.
    EXPECT_EQ(ids(IntentQueries::playlistsFor(*library, {QStringLiteral("Rock"), QStringLiteral("Classic"), QStringLiteral("rock")})),
              QStringList{QStringLiteral("Rock")});
}

TEST_F(IntentEntitiesTest, SearchesAndSuggestionsComeInLibraryOrder)
{
    // Searching is looser than resolving: case is ignored and the text may sit anywhere in the
    // name, so "rock" finds "Classic Rock".
    EXPECT_EQ(ids(IntentQueries::playlistsMatching(*library, QStringLiteral("rock"))),
              (QStringList{QStringLiteral("Classic Rock"), QStringLiteral("Rock")}));
    // Accents are ignored too, so "bjork" finds "Björk", which the exact lookup would refuse.
    EXPECT_TRUE(ids(IntentQueries::artistsMatching(*library, QStringLiteral("bjork"))).contains(QStringLiteral("Björk")));
    const auto albums = IntentQueries::albumsMatching(*library, QStringLiteral("homo"));
    ASSERT_EQ(albums.size(), 1u);
    EXPECT_FALSE(IntentQueries::suggestedArtists(*library).empty());
    // Suggestions are capped at the result limit, however many albums the library holds.
    EXPECT_LE(IntentQueries::suggestedAlbums(*library).size(), std::size_t(IntentQueries::resultLimit));
}

} // namespace
