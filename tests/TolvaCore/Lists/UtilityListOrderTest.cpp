// Ready-made lists follow their switches, named ones first, then in the order they were made.
#include "Support/TemporaryHome.h"

#include "TolvaCore/Lists/ReadyMadeLists.h"
#include "TolvaCore/Lists/UtilityListOrder.h"
#include "TolvaModel/Defaults/DefaultsKeys.h"

#include <gtest/gtest.h>

using namespace Tolva;

namespace {

using Key = VeskKitCore::Defaults::Key;

// Builds a list whose query always answers no songs, so a test can look only at names, keys and
// order. Without a key, defaultsKey stays empty and the name is all that identifies the list.
SmartPlaylistPtr list(const QString& name, std::optional<Key> key = std::nullopt)
{
    SmartPlaylist::Description description;
    description.name = name;
    description.defaultsKey = std::move(key);
    return std::make_shared<SmartPlaylist>(description, [](SmartPlaylist&) { return SongList{}; });
}

QStringList names(const PlaylistList& lists)
{
    QStringList result;
    // A list without a name adds an empty string instead of being skipped, so positions here match
    // positions in the given lists.
    for (const PlaylistPtr& each : lists)
        result << each->name().value_or(QString());
    return result;
}

TEST(UtilityListOrderTest, NamedListsComeFirstThenBuildOrder)
{
    // Three lists carry a key and two do not, so both ways of naming a list in a stored order are
    // covered.
    const PlaylistList built{list(QStringLiteral("History"), Key(QStringLiteral("utilityListRecentPlayed"))),
                             list(QStringLiteral("Recently Added"), Key(QStringLiteral("utilityListRecentAdded"))),
                             list(QStringLiteral("Duplicates"), Key(QStringLiteral("utilityListDuplicates"))),
                             list(QStringLiteral("Skipped Songs")), list(QStringLiteral("Hidden"))};
    const QStringList buildOrder = names(built);
    // The order named "two keys" moves Duplicates and then History to the front; Recently Added,
    // Skipped Songs and Hidden follow as built. A single number in the array makes the whole order
    // ignored, even the valid key before it. An unknown key is passed over, and a repeated one
    // places its list once.
    const struct {
        const char* name;
        std::optional<QVariantList> order;
        QStringList expected;
    } cases[] = {
        {"absent", std::nullopt, buildOrder},
        {"empty", QVariantList{}, buildOrder},
        {"two keys", QVariantList{QStringLiteral("utilityListDuplicates"), QStringLiteral("utilityListRecentPlayed")},
         {"Duplicates", "History", "Recently Added", "Skipped Songs", "Hidden"}},
        {"a number spoils it", QVariantList{QStringLiteral("utilityListDuplicates"), 3}, buildOrder},
        {"lists without a key go by name", QVariantList{QStringLiteral("Hidden"), QStringLiteral("Skipped Songs")},
         {"Hidden", "Skipped Songs", "History", "Recently Added", "Duplicates"}},
        {"unknown and repeated keys", QVariantList{QStringLiteral("gone"), QStringLiteral("utilityListRecentAdded"), QStringLiteral("gone"), QStringLiteral("utilityListRecentAdded")},
         {"Recently Added", "History", "Duplicates", "Skipped Songs", "Hidden"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names(UtilityListOrder::ordered(built, c.order)), c.expected) << c.name;
    // A list with a key is written as that key, the others as their name, which are the same
    // strings that ordered() accepts.
    EXPECT_EQ(UtilityListOrder::keys(built),
              (QVariantList{QStringLiteral("utilityListRecentPlayed"), QStringLiteral("utilityListRecentAdded"),
                            QStringLiteral("utilityListDuplicates"), QStringLiteral("Skipped Songs"), QStringLiteral("Hidden")}));
}

TEST(ReadyMadeListsTest, SwitchesChooseTheUtilityLists)
{
    TestSupport::TemporaryHome home;
    // The array keeps addresses, so it relies on the accessors returning references to keys that
    // outlive the loops below.
    const std::vector<const Key*> switches{
        &DefaultsKey::utilityListRecentPlayed(), &DefaultsKey::utilityListRecentAdded(), &DefaultsKey::utilityListMostSkipped(),
        &DefaultsKey::utilityListInTolvaFolder(), &DefaultsKey::utilityListInAMAL(), &DefaultsKey::utilityListMissingMetadata(),
        &DefaultsKey::utilityListMissingAlbumArtist(), &DefaultsKey::utilityListMissingAlbum(), &DefaultsKey::utilityListDuplicates(),
        &DefaultsKey::utilityListCompilation(), &DefaultsKey::utilityListLossless(), &DefaultsKey::utilityListNotLossless()};
    for (const Key* key : switches)
        VeskKitCore::Defaults::setBool(false, *key);
    auto lists = ReadyMadeLists::utilityLists({});
    // With all twelve switches off, two lists remain that none of them governs. The assertion
    // stops the test before a shorter result is indexed.
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_TRUE(lists[0]->description().isOptional && lists[0]->description().isPrivate);
    EXPECT_EQ(lists[0]->description().iconName, QStringLiteral("button-skip"));
    EXPECT_EQ(lists[1]->description().iconName, QStringLiteral("button-hide"));

    for (const Key* key : switches)
        VeskKitCore::Defaults::setBool(true, *key);
    lists = ReadyMadeLists::utilityLists({});
    // Twelve switched lists and the two unswitched ones make 14.
    ASSERT_EQ(lists.size(), 14u);
    // Index 11 is the twelfth place, matching the last of the twelve switches.
    EXPECT_EQ(lists[11]->name(), QStringLiteral("Lossy"));
    EXPECT_EQ(lists[11]->description().defaultsKey, DefaultsKey::utilityListNotLossless());
    // Without a library every query answers nothing.
    lists[1]->refreshNow();
    EXPECT_TRUE(lists[1]->cachedSongs().empty());
    EXPECT_EQ(ReadyMadeLists::likedSongs({})->shuffleDefaultsKey(), DefaultsKey::likedShuffleDefault());
}

} // namespace
