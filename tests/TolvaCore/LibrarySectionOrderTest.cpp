// The section order puts each section in one group, keeps the stored form and writes only on a change.
#include "TolvaCore/Library/Presentation/LibrarySectionOrder.h"

#include "Support/TemporaryHome.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "VeskKitCore/Defaults/Defaults.h"

#include <gtest/gtest.h>

namespace LibrarySectionOrderTesting {

using namespace Tolva;
using VeskKitCore::Defaults;
using S = LibrarySection;

// Each group's stored value: a list of names, another value, or nothing.
struct Stored {
    // A nullopt leaves the key out of the dictionary, so that group falls back to its default. An
    // empty list is stored as such, and an empty shown group then stays empty.
    std::optional<QVariant> shown, more, hidden;
};

struct Case {
    const char* name;
    // With nullopt here the dictionary itself is never written, which differs from a Stored whose
    // three fields are all nullopt.
    std::optional<Stored> stored;
    LibrarySectionOrder::Groups expected;
};

QVariant names(QStringList list)
{
    return list;
}

class LibrarySectionOrderTest : public ::testing::TestWithParam<Case> {
protected:
    // As a fixture member it is set up before the test body and outlives it, so it spans every
    // read and write of Defaults there.
    TestSupport::TemporaryHome home;
};

TEST_P(LibrarySectionOrderTest, ResolvesEachSectionIntoOneGroupAndKeepsTheStoredForm)
{
    if (const auto& stored = GetParam().stored) {
        Defaults::Dictionary order;
        if (stored->shown)
            order.insert(DefaultsKey::librarySectionOrderShown(), *stored->shown);
        if (stored->more)
            order.insert(DefaultsKey::librarySectionOrderMore(), *stored->more);
        if (stored->hidden)
            order.insert(DefaultsKey::librarySectionOrderHidden(), *stored->hidden);
        Defaults::setDictionary(order, DefaultsKey::librarySectionOrder());
    }
    // Taken after the row is stored and before the first read, so the later comparison shows
    // whether reading alone changed the value.
    const auto before = Defaults::dictionaryFor(DefaultsKey::librarySectionOrder());
    const LibrarySectionOrder::Groups groups = LibrarySectionOrder::current();
    EXPECT_EQ(groups.shown, GetParam().expected.shown);
    EXPECT_EQ(groups.more, GetParam().expected.more);
    EXPECT_EQ(groups.hidden, GetParam().expected.hidden);
    EXPECT_EQ(LibrarySectionOrder::shownSections(), groups.shown);
    EXPECT_EQ(Defaults::dictionaryFor(DefaultsKey::librarySectionOrder()), before); // reading writes nothing
    // Saving what was read writes nothing either.
    EXPECT_FALSE(LibrarySectionOrder::saveIfChanged(groups));
}

// Groups are filled in the order shown, more, hidden, and a section stays where it is first named.
// Sections named nowhere go to the end of more. In "aStringInsteadOfAList" neither "Songs" nor 7
// is a list, so shown and more take their defaults; years is then already in more, which empties
// hidden, and composers, placed by nobody, is appended to more.
INSTANTIATE_TEST_SUITE_P(
    Table, LibrarySectionOrderTest,
    ::testing::Values(
        Case{"nothingStored", std::nullopt, {{S::artists, S::albums, S::songs}, {S::playlists, S::genres, S::years}, {S::composers}}},
        Case{"onlySongsShown",
             Stored{names({"Songs"}), names({}), names({})},
             {{S::songs}, {S::artists, S::albums, S::playlists, S::genres, S::composers, S::years}, {}}},
        Case{"emptyShownStaysEmpty",
             Stored{names({}), names({"Albums"}), names({"Songs"})},
             {{}, {S::albums, S::artists, S::playlists, S::genres, S::composers, S::years}, {S::songs}}},
        // The hidden default does not hide a section the shown group places.
        Case{"missingHiddenWithComposersShown",
             Stored{names({"Composers"}), names({}), std::nullopt},
             {{S::composers}, {S::artists, S::albums, S::songs, S::playlists, S::genres, S::years}, {}}},
        Case{"unknownNamesAndRepeatsDropped",
             Stored{names({"Albums", "Folders", "Albums"}), std::nullopt, std::nullopt},
             {{S::albums}, {S::playlists, S::genres, S::years, S::artists, S::songs}, {S::composers}}},
        Case{"firstPlacementWins",
             Stored{names({"Songs"}), names({"Songs", "Genres", "Genres"}), names({"Genres", "Years"})},
             {{S::songs}, {S::genres, S::artists, S::albums, S::playlists, S::composers}, {S::years}}},
        Case{"aStringInsteadOfAList",
             Stored{QVariant(QStringLiteral("Songs")), QVariant(7), names({"Years"})},
             {{S::artists, S::albums, S::songs}, {S::playlists, S::genres, S::years, S::composers}, {}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LibrarySectionOrderSave, WritesAllThreeGroupsOnlyWhenTheyChange)
{
    TestSupport::TemporaryHome home;
    LibrarySectionOrder::Groups groups = LibrarySectionOrder::current();
    EXPECT_FALSE(LibrarySectionOrder::saveIfChanged(groups));
    // A save without a change must leave the key absent, not write the defaults out.
    EXPECT_FALSE(Defaults::hasValue(DefaultsKey::librarySectionOrder()));

    // The section is copied to hidden before it is erased from shown; the other way round, front()
    // would already be albums.
    groups.hidden.push_back(groups.shown.front());
    groups.shown.erase(groups.shown.begin());
    groups.more.clear();
    // The three sections cleared from more must go somewhere: a section left out of every group
    // would be read back into more, and the round trip below would fail.
    groups.hidden.insert(groups.hidden.end(), {S::playlists, S::genres, S::years});
    ASSERT_TRUE(LibrarySectionOrder::saveIfChanged(groups));
    const auto stored = Defaults::dictionaryFor(DefaultsKey::librarySectionOrder());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value(DefaultsKey::librarySectionOrderShown()).toStringList(), (QStringList{"Albums", "Songs"}));
    // An absent key also converts to an empty list, so presence is checked separately. A missing
    // key would bring the default group back on the next read.
    EXPECT_TRUE(stored->contains(DefaultsKey::librarySectionOrderMore()));
    EXPECT_TRUE(stored->value(DefaultsKey::librarySectionOrderMore()).toStringList().isEmpty());
    EXPECT_EQ(stored->value(DefaultsKey::librarySectionOrderHidden()).toStringList(),
              (QStringList{"Composers", "Artists", "Playlists", "Genres", "Years"}));
    EXPECT_EQ(LibrarySectionOrder::current(), groups);
    EXPECT_FALSE(LibrarySectionOrder::saveIfChanged(groups));
}

} // namespace LibrarySectionOrderTesting
