// Entity addresses are strictly encoded, round-trip awkward names, and still read the looser older form.
#include "CoreTestSupport.h"

#include "TolvaCore/Foundation/EntityUrl.h"
#include "TolvaCore/Playlists/ArchivablePlaylist.h"

using namespace CoreTest;
using Kind = EntityUrl::Target::Kind;

namespace {

// Builds entities in memory, turns them into addresses with forEntity and reads addresses back
// with parse, so each side is checked alone and as a pair. Writing escapes each component
// strictly; reading also takes unescaped text, and answers nullopt for an address it does not
// know. No state passes between the tests.
class EntityUrlTest : public CoreFixture {};

TEST_F(EntityUrlTest, EntitiesGetTheirPrefixWithStrictlyEncodedComponents)
{
    const auto album = std::make_shared<Album>(QStringLiteral("Rock & Roll = Fun?"), QStringLiteral("AC/DC"), SongList{},
                                               false, 0, std::nullopt);
    EXPECT_EQ(EntityUrl::forEntity(*album),
              "tolva://album/?title=Rock%20%26%20Roll%20%3D%20Fun%3F&artist=AC%2FDC");

    // A missing artist is written as an empty "artist=" instead of being left out; parse reads
    // that form back as an empty string, not as nullopt.
    const auto untitled = std::make_shared<Album>(QStringLiteral("Solo"), std::nullopt, SongList{}, false, 0, std::nullopt);
    EXPECT_EQ(EntityUrl::forEntity(*untitled), "tolva://album/?title=Solo&artist=");

    const auto artist = std::make_shared<Artist>(QStringLiteral("Björk"), AlbumList{}, SongList{});
    EXPECT_EQ(EntityUrl::forEntity(*artist), "tolva://artist/?name=Bj%C3%B6rk");

    const auto playlist = std::make_shared<Playlist>(std::nullopt, SongList{});
    EXPECT_EQ(EntityUrl::forEntity(*playlist), "tolva://playlist/?name=");

    // A song is named by its identifier, whose own escapes are escaped again.
    const auto song = makeSong("Some Title", {}, {}, 0, "My Song");
    EXPECT_EQ(song->identifier(), "file:///music/My%20Song.mp3");
    // The space became %20 in the identifier, and its percent sign now becomes %25, which gives
    // %2520. One decoding therefore yields the identifier again.
    EXPECT_EQ(EntityUrl::forEntity(*song), "tolva://song/?id=file%3A%2F%2F%2Fmusic%2FMy%2520Song.mp3");
}

TEST_F(EntityUrlTest, AwkwardNamesRoundTrip)
{
    // Unescaped, "A&artist=B" would read as a title followed by an artist. The others guard
    // literal percent signs, a plus that must not turn into a space, and a byte order mark and a
    // NUL character that must survive decoding.
    const QString names[] = {QStringLiteral("A&artist=B"), QStringLiteral("100% = all"), QStringLiteral("a?b/c#d"),
                             QStringLiteral("Ünïcödé 日本"), QStringLiteral("+plus+"), QString(),
                             QStringLiteral("\uFEFFleading byte order mark"), QString(QChar(u'\0'))};
    for (const QString& title : names) {
        const auto album = std::make_shared<Album>(title, QStringLiteral("X&Y"), SongList{}, false, 0, std::nullopt);
        const auto target = EntityUrl::parse(EntityUrl::forEntity(*album));
        ASSERT_TRUE(target) << title.toStdString();
        // A null QString equals an empty one, so the QString() title passes whichever of the two
        // parse returns.
        EXPECT_EQ(*target, (EntityUrl::Target{Kind::album, title, QStringLiteral("X&Y")})) << title.toStdString();

        const auto artist = std::make_shared<Artist>(title, AlbumList{}, SongList{});
        EXPECT_EQ(EntityUrl::parse(EntityUrl::forEntity(*artist)), (EntityUrl::Target{Kind::artist, title, std::nullopt}));
    }
}

TEST_F(EntityUrlTest, ParsesTheLooseFormOfOlderBuilds)
{
    struct Case {
        QString url;
        EntityUrl::Target target;
    };
    // A bare ampersand belongs to the title until "&artist=" follows, so "Rock &
    // Roll&artist=AC/DC" splits after "Roll". A missing artist gives nullopt, an empty one an
    // empty string. For songs, the parameter name picks the lookup by id or by title.
    const Case cases[] = {
        {"tolva://album/?title=Rock & Roll&artist=AC/DC", {Kind::album, "Rock & Roll", QStringLiteral("AC/DC")}},
        {"tolva://album/?title=Rock%20&%20Roll&artist=", {Kind::album, "Rock & Roll", QString()}},
        {"tolva://album/?title=NoArtist", {Kind::album, "NoArtist", std::nullopt}},
        {"tolva://playlist/?name=Mix = 1", {Kind::playlist, "Mix = 1", std::nullopt}},
        {"tolva://song/?title=Hello&artist=Adele", {Kind::songByTitle, "Hello", QStringLiteral("Adele")}},
        {"tolva://song/?id=file:///music/a%20b.mp3", {Kind::songById, "file:///music/a b.mp3", std::nullopt}},
        {"tolva://artist/?name=%FF%FE", {Kind::artist, "%FF%FE", std::nullopt}}, // not UTF-8: kept as it was
    };
    for (const auto& test : cases)
        EXPECT_EQ(EntityUrl::parse(test.url), test.target) << test.url.toStdString();
}

TEST_F(EntityUrlTest, PrefixesMatchOnlyAtTheStart)
{
    // The prefix does occur here, but inside another address's query, so a search anywhere in the
    // text would wrongly match.
    EXPECT_EQ(EntityUrl::parse("https://example.org/?next=tolva://album/?title=A"), std::nullopt);
    EXPECT_EQ(EntityUrl::parse("xtolva://artist/?name=A"), std::nullopt);
    EXPECT_EQ(EntityUrl::parse("tolva://entity/?name=A"), std::nullopt);
    EXPECT_EQ(EntityUrl::parse(QString()), std::nullopt);
}

} // namespace
