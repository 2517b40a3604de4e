// Display texts: counted nouns, durations, sizes and titles in the user's language and grouping.
#include "TolvaUI/Cells/ImageRowDelegate.h"
#include "TolvaUI/Text/DisplayUtilities.h"
#include "TolvaUI/Text/LibraryUI.h"
#include "TolvaUI/Theme/DeviceTraits.h"

#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Playlist.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Notifications/ChangeSignal.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <limits>

using namespace Tolva;

namespace {

// Checks the texts shown for counts, durations, sizes, sections and library items, and the shared
// layout state of LibraryUI. The fixture sets two process-wide values before each test: the
// language of the string table, which decides the words, and Qt's default locale, which decides
// the digit grouping. TearDown releases both and resets the device traits, so a test may change
// them midway without affecting the next one. Counted nouns and durations run from tables of cases
// that print the failing input.
class DisplayTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VeskKitCore::LocalizedStrings::setLanguageForTesting(QStringLiteral("en_US"));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override
    {
        VeskKitCore::LocalizedStrings::setLanguageForTesting(std::nullopt);
        QLocale::setDefault(QLocale::system());
        DeviceTraits::resetForTesting();
    }
};

TEST_F(DisplayTextTest, CountedNouns)
{
    struct Case {
        // A plain function pointer is enough, as each helper needs no object and takes only the
        // count.
        QString (*function)(long long);
        long long count;
        const char* expected;
    };
    // Zero and negative counts share the "No ..." text and 1 takes the singular. The last case
    // doesn't fit in 32 bits, so the count has to stay a long long all the way to the formatted
    // text.
    const std::vector<Case> cases{
        {DisplayUtilities::albumsString, 0, "No albums"},
        {DisplayUtilities::albumsString, -3, "No albums"},
        {DisplayUtilities::albumsString, 1, "1 album"},
        {DisplayUtilities::albumsString, 1234, "1,234 albums"},
        {DisplayUtilities::songsString, 2, "2 songs"},
        {DisplayUtilities::artistsString, 1, "1 artist"},
        {DisplayUtilities::playlistsString, 12, "12 playlists"},
        {DisplayUtilities::genresString, 0, "No genres"},
        {DisplayUtilities::composersString, 3, "3 composers"},
        {DisplayUtilities::yearsString, 1, "1 year"},
        {DisplayUtilities::foldersString, 0, "No folders"},
        {DisplayUtilities::songsString, 1'000'000'000'000LL, "1,000,000,000,000 songs"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.function(c.count), QString::fromUtf8(c.expected)) << c.count;
}

TEST_F(DisplayTextTest, CountsFollowTheLocalesGrouping)
{
    // Only the number locale changes here, so the noun stays English while 1234 is grouped with a
    // point.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(DisplayUtilities::albumsString(1234), QStringLiteral("1.234 albums"));
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    // The French group separator is a kind of space whose exact character depends on the locale
    // data. So the test checks only the end of the text, and that the four digits don't run
    // together.
    EXPECT_TRUE(DisplayUtilities::songsString(1234).endsWith(QStringLiteral("234 songs")));
    EXPECT_FALSE(DisplayUtilities::songsString(1234).startsWith(QStringLiteral("1234")));
}

TEST_F(DisplayTextTest, CountedNounsSpeakTheUsersLanguage)
{
    // Language and locale change together here: the words and their plurals come from the Spanish
    // strings, the point in 12.345 from the Spanish locale.
    VeskKitCore::LocalizedStrings::setLanguageForTesting(QStringLiteral("es_ES"));
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    EXPECT_EQ(DisplayUtilities::songsString(1), QStringLiteral("1 canción"));
    EXPECT_EQ(DisplayUtilities::albumsString(2), QStringLiteral("2 álbumes"));
    EXPECT_EQ(DisplayUtilities::playlistsString(12345), QStringLiteral("12.345 listas de reproducción"));
    EXPECT_EQ(DisplayUtilities::foldersString(1), QStringLiteral("1 carpeta"));
}

TEST_F(DisplayTextTest, Durations)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double seconds;
        bool negative;
        const char* expected;
    };
    // Fractions are cut, not rounded (59.9 gives 0:59). Hours appear from 3600 on, and the minutes
    // are then padded: 3725 is 1 h, 2 min and 5 s, so 1:02:05. The minus sign comes from the flag
    // alone; negative seconds count as zero. NaN and infinity give dashes without a sign, and huge
    // values stop at 99999:59:59, as 1e20 would not fit an integer.
    const std::vector<Case> cases{
        {65, false, "1:05"},       {3725, false, "1:02:05"}, {59.9, false, "0:59"},  {3600, false, "1:00:00"},
        {3599, false, "59:59"},    {30, true, "-0:30"},      {0, false, "0:00"},     {nan, false, "--:--"},
        {inf, false, "--:--"},     {-inf, true, "--:--"},    {-5, false, "0:00"},    {1e20, false, "99999:59:59"},
        {36000, false, "10:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DisplayUtilities::durationString(c.seconds, c.negative), QString::fromUtf8(c.expected)) << c.seconds;
}

TEST_F(DisplayTextTest, FileSizes)
{
    // Sizes are passed in bytes and units step by 1024. Exactly 1024 MB is still written in MB,
    // with grouping, while 1536 MB becomes 1.5 GB; 3.456 shows the rounding to two decimals.
    const double mib = 1024.0 * 1024.0;
    EXPECT_EQ(DisplayUtilities::fileSizeString(1024 * mib), QStringLiteral("1,024 MB"));
    EXPECT_EQ(DisplayUtilities::fileSizeString(1.5 * 1024 * mib), QStringLiteral("1.5 GB"));
    EXPECT_EQ(DisplayUtilities::fileSizeString(3.456 * mib), QStringLiteral("3.46 MB"));
    EXPECT_EQ(DisplayUtilities::fileSizeString(0), QStringLiteral("0 MB"));
    // Zero is a real size, but a negative, NaN or infinite one has no meaningful number and shows
    // dashes.
    EXPECT_EQ(DisplayUtilities::fileSizeString(-1), QStringLiteral("-- MB"));
    EXPECT_EQ(DisplayUtilities::fileSizeString(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("-- MB"));
    EXPECT_EQ(DisplayUtilities::fileSizeString(std::numeric_limits<double>::infinity()), QStringLiteral("-- MB"));
}

TEST_F(DisplayTextTest, SectionTitlesAndSummaries)
{
    EXPECT_EQ(DisplayUtilities::sectionTitle(LibrarySection::albums), QStringLiteral("Albums"));
    EXPECT_EQ(DisplayUtilities::sectionTitle(LibrarySection::years), QStringLiteral("Years"));

    Song::Parameters named;
    named.title = QStringLiteral("Harbour Lights");
    named.assetUrl = QUrl::fromLocalFile(QStringLiteral("/music/a.mp3"));
    auto song = std::make_shared<Song>(named);
    // A title is quoted in curly quotes; without one, as for the next song, the summary falls back
    // to a count.
    EXPECT_EQ(DisplayUtilities::entitySummary(song.get()), QStringLiteral("\u201CHarbour Lights\u201D"));
    Song::Parameters untitled;
    untitled.assetUrl = QUrl::fromLocalFile(QStringLiteral("/music/b.mp3"));
    auto nameless = std::make_shared<Song>(untitled);
    EXPECT_EQ(DisplayUtilities::entitySummary(nameless.get()), QStringLiteral("1 song"));
    // The album is given songs but no texts, so its summary is the number of songs, including the
    // one without a title.
    auto album = std::make_shared<Album>(std::nullopt, std::nullopt, SongList{song, nameless}, false, 2, std::nullopt);
    EXPECT_EQ(DisplayUtilities::entitySummary(album.get()), QStringLiteral("2 songs"));
    auto playlist = std::make_shared<Playlist>(QStringLiteral("Road Trip"), SongList{});
    // The name wins even though the playlist is empty; a null entity is summed up like an empty
    // song list.
    EXPECT_EQ(DisplayUtilities::entitySummary(playlist.get()), QStringLiteral("\u201CRoad Trip\u201D"));
    EXPECT_EQ(DisplayUtilities::entitySummary(nullptr), QStringLiteral("No songs"));
}

TEST_F(DisplayTextTest, FolderSubtitles)
{
    EXPECT_EQ(FolderCellDelegate::folderSubtitle(0, 3), QStringLiteral("3 folders"));
    EXPECT_EQ(FolderCellDelegate::folderSubtitle(12, 0), QStringLiteral("12 songs"));
    // Songs come first and a zero part is left out together with its dot. When both are zero, "No
    // songs" stands for the whole.
    EXPECT_EQ(FolderCellDelegate::folderSubtitle(12, 1), QStringLiteral("12 songs \u00B7 1 folder"));
    EXPECT_EQ(FolderCellDelegate::folderSubtitle(0, 0), QStringLiteral("No songs"));
}

TEST_F(DisplayTextTest, LibraryPresentationAnnouncesRealChangesOnly)
{
    DeviceTraits::overrideForTesting({true, false, false});
    int posted = 0;
    // The lambda captures a local by reference, so the connection must not outlive this test. It
    // is declared after the counter and so is destroyed before it.
    const VeskKitCore::ScopedConnection observation(
        QObject::connect(&LibraryUI::changes(), &VeskKitCore::ChangeSignal::changed, [&] { ++posted; }));
    // The presentation is shared by the whole process, so the test starts from the initial one.
    // This reset and the update after it may post only one change between them.
    LibraryUI::setCurrent(LibraryUI::initial());
    LibraryUI::update(LibraryUI::SizeClass::regular);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(LibraryUI::current().style, LibraryUI::Style::mac);
    EXPECT_EQ(LibraryUI::current().topContentInset, 4.0);
    EXPECT_EQ(LibraryUI::current().bottomContentInset, 72.0);
    // The same size class again gives the same presentation, so observers hear nothing.
    LibraryUI::update(LibraryUI::SizeClass::regular);
    EXPECT_EQ(posted, 1);
    LibraryUI::update(LibraryUI::SizeClass::unspecified);
    EXPECT_EQ(posted, 2);
    LibraryUI::update(LibraryUI::SizeClass::compact);
    EXPECT_EQ(posted, 3);
    EXPECT_EQ(LibraryUI::current().style, LibraryUI::Style::compact);
    EXPECT_EQ(LibraryUI::current().maxContentWidth, 640.0);
    // TearDown doesn't reset LibraryUI, so the test puts the shared presentation back itself.
    LibraryUI::setCurrent(LibraryUI::initial());
}

} // namespace
