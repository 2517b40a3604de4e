// Every settings key is documented with its kind and first value, and first-launch values are written once.
#include "TolvaModel/Defaults/DefaultsKeyCatalogue.h"
#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaModel/Defaults/InitialDefaults.h"

#include "Support/TemporaryHome.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace Tolva;
using VeskKitCore::Defaults;
using Kind = DefaultsKeyCatalogue::ValueKind;

namespace {

// Holds a hand-written table of the settings keys and checks the catalogue against it in both
// directions, then checks the functions that write the initial settings. Each row pairs a key's
// accessor with the string, kind, cloud mark and first value expected of it. The later tests share
// a fixture with a temporary home and tint, and read stored settings back to see what was written,
// what was left alone and what a repeated call does.
struct Row {
    // Points to the accessor instead of holding a copied key, so a test can call it twice and
    // compare the addresses it returns.
    const Defaults::Key& (*constant)();
    const char* raw;
    Kind kind;
    bool cloud;
    // An empty QVariant means the key has no first value, which differs from a first value of
    // false: "Play albums on repeat" has false, "Allows Repeat One" has none.
    QVariant initial;
};

namespace K = DefaultsKey;

// Written out from the catalogue as documented, independently of the list the code is generated from.
const std::vector<Row>& expectedRows()
{
    // Built on the first call and kept, so the returned reference stays valid for the callers'
    // loops.
    static const std::vector<Row> rows{
        {K::launchCount, "launchCount", Kind::integer, false, {}},
        {K::firstLaunchDate, "firstLaunchDate", Kind::date, false, {}},
        {K::currentLaunchDate, "currentLaunchDate", Kind::date, false, {}},
        {K::previousLaunchDate, "previousLaunchDate", Kind::date, false, {}},
        {K::didSetInitialDefaults, "didSetInitialDefaults", Kind::boolean, false, true},
        {K::didSetInitialUtilityLists, "didSetInitialUtilityLists", Kind::boolean, false, true},
        {K::didShowFirstLikeAlert, "didShowFirstLikeAlert", Kind::boolean, false, {}},
        {K::tintColor, "Tint color", Kind::color, true, {}},
        {K::tintColorPreference, "Tint color preference", Kind::integer, true, 4},
        {K::followsSystemTheme, "Follows system theme", Kind::boolean, true, true},
        {K::darkMode, "Dark mode", Kind::boolean, true, {}},
        {K::preferredLightTheme, "preferredLightTheme", Kind::integer, true, 0},
        {K::preferredDarkTheme, "preferredDarkTheme", Kind::integer, true, 1},
        {K::enableTabScrollTransition, "Enable tab scroll transition", Kind::boolean, false, true},
        {K::playAlbumsOnRepeat, "Play albums on repeat", Kind::boolean, true, false},
        {K::allowsRepeatOne, "Allows Repeat One", Kind::boolean, true, {}},
        {K::stickyRepeat, "Sticky repeat", Kind::boolean, true, {}},
        {K::isSoundCheckEnabled, "IsSoundCheckEnabled", Kind::boolean, true, {}},
        {K::macVolume, "macVolume", Kind::optionalDouble, false, {}},
        {K::likedShuffleDefault, "likedShuffleDefault", Kind::boolean, false, {}},
        {K::compactPlayerGravity, "compactPlayerGravity", Kind::integer, true, {}},
        {K::compactPlayerLikeButton, "compactPlayerLikeButton", Kind::boolean, true, {}},
        {K::playerScrubberIsAbsolute, "playerScrubberIsAbsolute", Kind::boolean, true, true},
        {K::backdropMode, "backdropMode", Kind::integer, true, {}},
        {K::albumSortingInLibrary, "Album sorting in library", Kind::integer, true, {}},
        {K::albumSortingInArtist, "Album sorting in artist", Kind::integer, true, {}},
        {K::albumGroupingInLibrary, "Album grouping in library", Kind::integer, false, 1},
        {K::passedAlbumGroupingThreshold, "Passed album grouping threshold", Kind::boolean, false, {}},
        {K::artworkSizeInLibrary, "Artwork size in library", Kind::integer, false, {}},
        {K::librarySectionOrder, "Library section order", Kind::dictionary, true, {}},
        {K::librarySectionOrderShown, "Library section order: Shown", Kind::dictionaryEntry, false, {}},
        {K::librarySectionOrderMore, "Library section order: More", Kind::dictionaryEntry, false, {}},
        {K::librarySectionOrderHidden, "Library section order: Hidden", Kind::dictionaryEntry, false, {}},
        {K::utilityListRecentPlayed, "utilityListRecentPlayed", Kind::boolean, true, true},
        {K::utilityListRecentAdded, "utilityListRecentAdded", Kind::boolean, true, true},
        {K::utilityListInTolvaFolder, "utilityListInTolvaFolder", Kind::boolean, true, {}},
        {K::utilityListInAMAL, "utilityListInAMAL", Kind::boolean, true, {}},
        {K::utilityListMissingMetadata, "utilityListMissingMetadata", Kind::boolean, true, {}},
        {K::utilityListMissingAlbumArtist, "utilityListMissingAlbumArtist", Kind::boolean, true, {}},
        {K::utilityListMissingAlbum, "utilityListMissingAlbum", Kind::boolean, true, {}},
        {K::utilityListMostSkipped, "utilityListMostSkipped", Kind::boolean, true, {}},
        {K::utilityListDuplicates, "utilityListDuplicates", Kind::boolean, true, {}},
        {K::utilityListCompilation, "utilityListCompilation", Kind::boolean, true, {}},
        {K::utilityListLossless, "utilityListLossless", Kind::boolean, true, {}},
        {K::utilityListNotLossless, "utilityListNotLossless", Kind::boolean, true, {}},
        {K::utilityPlaylistOrder, "utilityPlaylistOrder", Kind::stringArray, false, {}},
        {K::organizeTolvaFolder, "Organize Tolva Folder", Kind::boolean, false, {}},
        {K::enableMultipeer, "Enable Multipeer", Kind::boolean, true, {}},
    };
    return rows;
}

} // namespace

TEST(KeyCatalogueTest, EveryKeyHasItsStringKindCloudMarkAndFirstValue)
{
    for (const Row& row : expectedRows()) {
        const Defaults::Key& key = row.constant();
        EXPECT_EQ(key.rawValue.toUtf8(), QByteArray(row.raw)) << row.raw;
        // Calls the accessor a second time; an accessor returning a fresh key for each call would
        // give another address.
        EXPECT_EQ(&key, &row.constant()) << row.raw << ": one shared constant";
        const auto* entry = DefaultsKeyCatalogue::entryFor(key);
        // Stops the test here because the lines below dereference the entry.
        ASSERT_NE(entry, nullptr) << row.raw;
        EXPECT_EQ(entry->kind, row.kind) << row.raw;
        EXPECT_EQ(entry->mirroredToCloud, row.cloud) << row.raw;
        EXPECT_EQ(entry->initialValue, row.initial) << row.raw;
    }
}

TEST(KeyCatalogueTest, CatalogueHoldsNoKeyBeyondTheDocumentedOnesAndNoDuplicates)
{
    // The test above goes from table to catalogue; this one goes the other way, so a key added to
    // the catalogue without a table row fails.
    QSet<QString> documented;
    for (const Row& row : expectedRows())
        documented.insert(QString::fromUtf8(row.raw));
    QSet<QString> seen;
    for (const auto& entry : DefaultsKeyCatalogue::entries()) {
        EXPECT_TRUE(documented.contains(entry.key.rawValue)) << entry.key.rawValue.toStdString();
        // Checked before the insert below, so the second appearance of a key is the one reported.
        EXPECT_FALSE(seen.contains(entry.key.rawValue)) << entry.key.rawValue.toStdString();
        seen.insert(entry.key.rawValue);
    }
    // The loop alone would pass with keys missing from the catalogue; equal sets rule that out.
    EXPECT_EQ(seen, documented);

    QSet<QString> cloud;
    for (const auto& key : DefaultsKeyCatalogue::cloudMirroredKeys())
        cloud.insert(key.rawValue);
    // The section order is mirrored as one dictionary, so its "Shown" entry must not be listed as
    // a key of its own.
    EXPECT_TRUE(cloud.contains(QStringLiteral("Library section order")));
    EXPECT_FALSE(cloud.contains(QStringLiteral("macVolume")));
    EXPECT_FALSE(cloud.contains(QStringLiteral("Library section order: Shown")));
}

// Gives each test its own temporary home and a known tint color. GoogleTest builds a new fixture
// object for every test, so the members are created afresh each time.
class InitialDefaultsTest : public ::testing::Test {
protected:
    TestSupport::TemporaryHome home;
    // An arbitrary color that is passed in and read back, to show that the caller's tint is what
    // gets stored.
    const QColor tint{0x12, 0x34, 0x56};
};

TEST_F(InitialDefaultsTest, FirstLaunchWritesItsValuesOnce)
{
    // The optional result keeps an absent volume apart from a stored 0.
    EXPECT_EQ(Defaults::doubleFor(K::macVolume()), std::nullopt) << "absent volume means 1 to the player";

    // True reports that the values were written; the same call further down must return false.
    EXPECT_TRUE(InitialDefaults::writeFirstLaunchValues(tint));
    // The utility lists have a writer and a done flag of their own, so each writer is called and
    // checked separately.
    EXPECT_TRUE(InitialDefaults::writeInitialUtilityLists());
    EXPECT_TRUE(Defaults::boolFor(K::didSetInitialDefaults()));
    EXPECT_TRUE(Defaults::boolFor(K::followsSystemTheme()));
    EXPECT_EQ(Defaults::colorFor(K::tintColor()), tint);
    EXPECT_EQ(Defaults::integerFor(K::tintColorPreference()), 4);
    // A reading of false does not by itself prove that false was stored, so the presence of the
    // value is checked first.
    EXPECT_TRUE(Defaults::hasValue(K::playAlbumsOnRepeat()));
    EXPECT_FALSE(Defaults::boolFor(K::playAlbumsOnRepeat()));
    EXPECT_TRUE(Defaults::boolFor(K::enableTabScrollTransition()));
    EXPECT_EQ(Defaults::integerFor(K::albumGroupingInLibrary()), 1);
    EXPECT_TRUE(Defaults::boolFor(K::utilityListRecentPlayed()));
    EXPECT_TRUE(Defaults::boolFor(K::utilityListRecentAdded()));
    EXPECT_TRUE(Defaults::boolFor(K::didSetInitialUtilityLists()));
    // Dark mode has no first value in the table, so the first launch must leave it absent.
    EXPECT_FALSE(Defaults::hasValue(K::darkMode()));
    EXPECT_FALSE(Defaults::hasValue(K::preferredLightTheme())) << "the window writes its own values";

    // Moves both settings away from their first values, 4 to 2 and true to false, so that a second
    // write would show.
    Defaults::setInteger(2, K::tintColorPreference());
    Defaults::setBool(false, K::utilityListRecentPlayed());
    // Later calls must return false and leave the changed values as they are.
    EXPECT_FALSE(InitialDefaults::writeFirstLaunchValues(tint));
    EXPECT_FALSE(InitialDefaults::writeInitialUtilityLists());
    EXPECT_EQ(Defaults::integerFor(K::tintColorPreference()), 2) << "the user's choice survives later launches";
    EXPECT_FALSE(Defaults::boolFor(K::utilityListRecentPlayed()));
}

TEST_F(InitialDefaultsTest, FirstLaunchValuesWaitForLaunchCountZero)
{
    // A launch count of 3 must block the write even though didSetInitialDefaults has not been set
    // in this test.
    Defaults::setInteger(3, K::launchCount());
    EXPECT_FALSE(InitialDefaults::writeFirstLaunchValues(tint));
    // The false result must also mean nothing was written, so one of the first-launch keys is
    // checked for absence.
    EXPECT_FALSE(Defaults::hasValue(K::tintColorPreference()));
}

TEST_F(InitialDefaultsTest, DesktopWindowValues)
{
    // Called with no first-launch write before it, so these values must come from this function
    // alone.
    InitialDefaults::writeDesktopWindowValues(tint);
    EXPECT_TRUE(Defaults::boolFor(K::followsSystemTheme()));
    EXPECT_EQ(Defaults::colorFor(K::tintColor()), tint);
    // The expected light theme is 0, so presence is checked separately to show that it was really
    // stored.
    EXPECT_TRUE(Defaults::hasValue(K::preferredLightTheme()));
    EXPECT_EQ(Defaults::integerFor(K::preferredLightTheme()), 0);
    EXPECT_EQ(Defaults::integerFor(K::preferredDarkTheme()), 1);
    EXPECT_TRUE(Defaults::boolFor(K::playerScrubberIsAbsolute()));
}

TEST_F(InitialDefaultsTest, SectionOrderEntriesAreKeysInsideTheDictionary)
{
    // The value comes first and the key last. Shown and Hidden serve here as keys within the
    // stored dictionary.
    Defaults::setDictionary({{K::librarySectionOrderShown(), QStringList{QStringLiteral("Songs")}},
                             {K::librarySectionOrderHidden(), QStringList{QStringLiteral("Years")}}},
                            K::librarySectionOrder());
    const auto stored = Defaults::dictionaryFor(K::librarySectionOrder());
    // Guards the dereference below in case no dictionary comes back.
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value(K::librarySectionOrderShown()).toStringList(), QStringList{QStringLiteral("Songs")});
    // Storing the dictionary must not also create a setting under the entry's own name.
    EXPECT_FALSE(Defaults::hasValue(K::librarySectionOrderShown())) << "never a top-level key";
}
