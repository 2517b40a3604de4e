// Stored class names decode to their playlists under either prefix; unknown names and bad forms decode to nothing.
#include "CoreTestSupport.h"

#include "TolvaCore/Playlists/ArchiveClassMappings.h"
#include "TolvaCore/Playlists/UserPlaylist.h"

using namespace CoreTest;

namespace {

// Checks the table that turns a stored class name into the class that reads it, and the decoding
// that uses it. The table is global, so the fixture empties it, registers the standard names, and
// empties it again afterwards, which also drops any mapping a test added. Decoding first finds the
// current class by name and then lets that class read the form, so either step can yield nothing.
class ArchiveClassMappingTest : public CoreFixture {
protected:
    ArchiveClassMappingTest()
    {
        ArchiveClassMappings::resetForTesting();
        TolvaCore::registerArchiveClassMappings();
    }
    ~ArchiveClassMappingTest() override { ArchiveClassMappings::resetForTesting(); }
};

TEST_F(ArchiveClassMappingTest, RegistersEighteenNamesInOrder)
{
    const QStringList names = ArchiveClassMappings::registeredNames();
    // Nine classes under two prefixes: indexes 0 to 8 hold the underscored names and 9 to 17 the
    // dotted ones, in the same class order.
    ASSERT_EQ(names.size(), 18);
    EXPECT_EQ(names.first(), "Tolva__.ArchivableArtist");
    EXPECT_EQ(names.at(8), "Tolva__.SongRef");
    EXPECT_EQ(names.at(9), "Tolva.ArchivableArtist");
    EXPECT_EQ(names.last(), "Tolva.SongRef");

    const std::pair<const char*, const char*> rows[] = {
        {"Tolva__.ArchivableSong", "ArchivableSong"}, {"Tolva.ArchivableSong", "ArchivableSong"},
        {"Tolva__.Genre", "ArchivablePlaylist"},      {"Tolva.Composer", "ArchivablePlaylist"},
        {"Tolva.UserPlaylist", "UserPlaylist"},       {"Tolva__.SystemLibraryPlaylist", "SystemLibraryPlaylist"},
    };
    for (const auto& [name, current] : rows)
        EXPECT_EQ(ArchiveClassMappings::currentClass(name), QString::fromLatin1(current)) << name;
    EXPECT_EQ(ArchiveClassMappings::currentClass("NSObject"), std::nullopt);
    // Begins with the registered "Tolva.SongRef", so this fails if names are matched by prefix and
    // not as a whole.
    EXPECT_EQ(ArchiveClassMappings::currentClass("Tolva.SongRefManager"), std::nullopt);

    TolvaCore::registerArchiveClassMappings(); // again: no further names
    EXPECT_EQ(ArchiveClassMappings::registeredNames().size(), 18);
}

TEST_F(ArchiveClassMappingTest, GroupingsDecodeAsPlainArchivedPlaylists)
{
    library.setSongs({makeSong("A")});
    // One form serves all three names below, so the resulting class depends on the stored name
    // alone and not on the content.
    const QJsonObject form = ArchivablePlaylist(QStringLiteral("Jazz"), library.songs).toJson();
    for (const char* name : {"Tolva__.Genre", "Tolva.Composer"}) {
        const auto decoded = ArchiveClassMappings::decode(name, form);
        ASSERT_TRUE(decoded) << name;
        const auto* playlist = std::get_if<ArchivablePlaylistPtr>(&*decoded);
        // Two checks in one: the decoded value must hold a playlist, and that pointer must not be
        // null before it is dereferenced.
        ASSERT_TRUE(playlist && *playlist) << name;
        // Compares the exact dynamic type, so a subclass such as UserPlaylist would fail here. A
        // cast would let it through.
        EXPECT_EQ(typeid(**playlist), typeid(ArchivablePlaylist));
        EXPECT_EQ((*playlist)->name(), "Jazz");
    }
    const auto user = ArchiveClassMappings::decode("Tolva.UserPlaylist", form);
    ASSERT_TRUE(user);
    EXPECT_NE(std::dynamic_pointer_cast<UserPlaylist>(std::get<ArchivablePlaylistPtr>(*user)), nullptr);
}

TEST_F(ArchiveClassMappingTest, BothPrefixesDecodeToEqualObjects)
{
    const auto ref = SongRef::make(library.refs.get(), QStringLiteral("T"), QStringLiteral("AA"), QStringLiteral("Al"), 2);
    const auto underscored = ArchiveClassMappings::decode("Tolva__.SongRef", ref->toJson());
    const auto dotted = ArchiveClassMappings::decode("Tolva.SongRef", ref->toJson());
    ASSERT_TRUE(underscored && dotted);
    EXPECT_EQ(std::get<SongRefPtr>(*underscored)->key(), std::get<SongRefPtr>(*dotted)->key());
}

TEST_F(ArchiveClassMappingTest, UnregisteredNamesAndBadFormsDecodeToNothing)
{
    EXPECT_FALSE(ArchiveClassMappings::decode("Tolva.Unknown", QJsonObject{}));
    // The name is registered, so this one fails later, when the song's required fields are
    // missing.
    EXPECT_FALSE(ArchiveClassMappings::decode("Tolva.ArchivableSong", QJsonObject{}));
    // The current class comes first and the stored name second, the reverse of how lookups read.
    ArchiveClassMappings::setClass(QStringLiteral("LegacyLibrary"), QStringLiteral("Tolva.Library"));
    EXPECT_EQ(ArchiveClassMappings::currentClass("Tolva.Library"), "LegacyLibrary");
    // A mapping alone is not enough: the name resolves, but decode has no reader for that class.
    EXPECT_FALSE(ArchiveClassMappings::decode("Tolva.Library", QJsonObject{})); // not a class read here
}

} // namespace
