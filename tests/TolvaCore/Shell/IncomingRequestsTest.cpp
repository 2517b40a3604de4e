// Requests from outside: only local files, folders and our own addresses taken, options skipped, NULs refused.
#include "TolvaCore/Shell/IncomingRequests.h"
#include "TolvaCore/Shell/SceneConfiguration.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using Tolva::IncomingRequest;
using RequestKind = IncomingRequest::Kind;

TEST(SceneConfigurationTest, ActivityTypesChooseTheirWindow)
{
    // The whole activity type has to match, case included: "org.tolva.Equalizer" opens the default
    // window although "org.tolva.equalizer" has its own, and "com.example.about" gains nothing
    // from its familiar ending. An empty type also gets the default.
    const struct {
        const char* activity;
        const char* configuration;
    } cases[] = {
        {"org.tolva.settings", "Settings"},   {"org.tolva.about", "About"},
        {"org.tolva.equalizer", "Equalizer"}, {"org.tolva.getinfo", "GetInfo"},
        {"org.tolva.helpweb", "HelpWeb"},     {"org.tolva.Equalizer", "Default Configuration"},
        {"", "Default Configuration"},        {"com.example.about", "Default Configuration"},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(Tolva::SceneConfiguration::configurationNameFor(QString::fromLatin1(testCase.activity)),
                  QString::fromLatin1(testCase.configuration))
            << testCase.activity;
}

// Builds a real folder tree, because classification depends on what is on disk: a missing path and
// a FIFO are refused where a file or folder is taken.
class IncomingRequestsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        // The space, the percent sign and the accented letters would each come out wrong if a
        // plain path were decoded as a URL or read in another encoding. The folder must exist
        // before the song is opened, since QFile does not create parent folders.
        QDir(folder_.path()).mkpath(QStringLiteral("Album 100% été"));
        QFile song(path("Album 100% été/01 song.flac"));
        // Opening for writing is what creates the song. It stays empty, so tests that accept it
        // show that no audio content is needed.
        ASSERT_TRUE(song.open(QIODevice::WriteOnly));
        // A FIFO exists but is neither a regular file nor a folder. Opening one for reading can
        // block until a writer appears, so it must be refused rather than imported.
        ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0600), 0);
    }
    QString path(const char* relative) const { return QDir(folder_.path()).filePath(QString::fromUtf8(relative)); }

    // Removed with its contents when the fixture is destroyed. GoogleTest builds a new fixture for
    // each test, so files added by one are not seen by another.
    QTemporaryDir folder_;
};

TEST_F(IncomingRequestsTest, OnlyLocalFilesFoldersAndOwnUrlsAreAccepted)
{
    // Full encoding turns the space into %20 and the percent sign into %25, so this row passes
    // only if the URL is decoded exactly once.
    const QString songUrl = QUrl::fromLocalFile(path("Album 100% été/01 song.flac")).toString(QUrl::FullyEncoded);
    // A file URL that names another host is refused like any remote address. An address of our own
    // is accepted by its scheme here; whether it names a command is decided separately by
    // ownCommand.
    const struct {
        QString argument;
        RequestKind kind;
    } cases[] = {
        {path("Album 100% été"), RequestKind::importFile},
        {QStringLiteral("Album 100% été/01 song.flac"), RequestKind::importFile}, // relative to the working folder
        {songUrl, RequestKind::importFile},
        {QStringLiteral("tolva://play?album=Blue"), RequestKind::ownUrl},
        {path("missing.mp3"), RequestKind::rejected},
        {path("pipe"), RequestKind::rejected},
        {QStringLiteral("https://example.com/song.mp3"), RequestKind::rejected},
        {QStringLiteral("file://otherhost/music/song.mp3"), RequestKind::rejected},
        {QStringLiteral("smb://server/share"), RequestKind::rejected},
        {QString(), RequestKind::rejected},
        // Qt's own resource file system is not the user's.
        {QStringLiteral(":"), RequestKind::rejected},
        {QStringLiteral(":/strings"), RequestKind::rejected},
        {QStringLiteral("file::/strings"), RequestKind::rejected},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(Tolva::IncomingRequests::classify(testCase.argument, folder_.path()).kind, testCase.kind)
            << testCase.argument.toStdString();
}

TEST_F(IncomingRequestsTest, AcceptedFilesBecomeAbsoluteFileUrls)
{
    // The relative name is resolved against the folder passed as second argument, not against the
    // test process's current folder.
    const IncomingRequest request = Tolva::IncomingRequests::classify(QStringLiteral("Album 100% été"), folder_.path());
    ASSERT_EQ(request.kind, RequestKind::importFile);
    EXPECT_EQ(request.url.toLocalFile(), path("Album 100% été"));
}

TEST_F(IncomingRequestsTest, OptionsAreSkippedUntilTheEndOfOptions)
{
    // Five arguments leave two requests: the program name, "--verbose" and the "--" marker are
    // dropped, while "pipe" and the "-" after the marker are classified as paths. Refused paths
    // still yield a request, so the caller can see them.
    const auto requests = Tolva::IncomingRequests::classifyArguments(
        {QStringLiteral("Tolva"), QStringLiteral("--verbose"), QStringLiteral("pipe"), QStringLiteral("--"),
         QStringLiteral("-")},
        folder_.path());
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].kind, RequestKind::rejected); // the FIFO
    EXPECT_EQ(requests[1].kind, RequestKind::rejected); // "-" names no file here
}

// A later start forwards "--shortcut=<type>" before the end of options: it is a request of its own, in
// the order given; after "--" it is a file name like any other.
TEST_F(IncomingRequestsTest, DesktopActionsAreRequestsOfTheirOwn)
{
    // "--shortcuts=pause" has one letter too many and is skipped like any unknown option, so the
    // prefix has to match up to the equals sign. The same "--shortcut=" text after the marker is
    // looked up as a file, which does not exist.
    const auto requests = Tolva::IncomingRequests::classifyArguments(
        {QStringLiteral("Tolva"), QStringLiteral("--shortcut=shufflePlayAll"), QStringLiteral("--shortcuts=pause"),
         QStringLiteral("--"), QStringLiteral("--shortcut=pause")},
        folder_.path());
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].kind, RequestKind::shortcut);
    // The request keeps the whole argument, prefix included, so whoever handles it still has to
    // take the type out.
    EXPECT_EQ(requests[0].argument, QStringLiteral("--shortcut=shufflePlayAll"));
    EXPECT_EQ(requests[1].kind, RequestKind::rejected);
}

// The system reads a path only up to a NUL: a path holding one would open what comes before it.
TEST_F(IncomingRequestsTest, PathsHoldingANulAreRefused)
{
    const QString folderUrl = QUrl::fromLocalFile(path("Album 100% été")).toString(QUrl::FullyEncoded);
    const QString nul(QChar(u'\0'));
    // In nearly every row the text before the NUL names something that exists, so a check made on
    // the shortened path would accept it. In the URL rows the NUL appears only once %00 is
    // decoded, so looking at the raw argument is not enough.
    const struct {
        QString argument;
        QString workingFolder;
    } cases[] = {
        {path("Album 100% été") + nul + QStringLiteral("/x"), folder_.path()},
        {path("Album 100% été/01 song.flac") + nul + QStringLiteral("/x.mp3"), folder_.path()},
        {QStringLiteral("Album 100% été") + nul, folder_.path()},
        {folderUrl + QStringLiteral("%00/x.mp3"), folder_.path()},
        {folderUrl + QStringLiteral("/01%20song.flac%00"), folder_.path()},
        // A relative path in a working folder that holds one.
        {QStringLiteral("01 song.flac"), path("Album 100% été") + nul + QStringLiteral("/elsewhere")},
    };
    for (const auto& testCase : cases) {
        const IncomingRequest request = Tolva::IncomingRequests::classify(testCase.argument, testCase.workingFolder);
        EXPECT_EQ(request.kind, RequestKind::rejected) << testCase.argument.toStdString();
        // A refusal explains itself and hands back the argument unchanged, with the NUL still in
        // it.
        EXPECT_FALSE(request.reason.isEmpty());
        EXPECT_EQ(request.argument, testCase.argument);
    }
}

} // namespace

namespace {

TEST_F(IncomingRequestsTest, FilesAreSortedIntoMusicPlaylistsAndTheUnusable)
{
    // Both files are empty, so their names alone decide that one is a playlist and the other
    // unusable.
    for (const char* name : {"list.m3u8", "notes.txt"}) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const struct {
        const char* argument;
        RequestKind kind;
    } cases[] = {
        {"Album 100% été/01 song.flac", RequestKind::importFile},
        {"list.m3u8", RequestKind::playlistFile},
        {"notes.txt", RequestKind::rejected},
    };
    for (const auto& testCase : cases) {
        const IncomingRequest request = Tolva::IncomingRequests::classify(QString::fromUtf8(testCase.argument), folder_.path());
        EXPECT_EQ(request.kind, testCase.kind) << testCase.argument;
        // The request carries the argument as it was typed, still relative, not the resolved path.
        EXPECT_EQ(request.argument, QString::fromUtf8(testCase.argument));
    }
}

TEST(IncomingOwnUrlTest, OnlyThePlayerCommandsAreTakenFromOwnUrls)
{
    using Command = Tolva::IncomingRequests::OwnCommand;
    const struct {
        const char* url;
        std::optional<Command> command;
    } cases[] = {
        {"tolva://playPause", Command::playPause}, {"tolva://previous", Command::previous},
        {"tolva://next", Command::next},           {"tolva://openPlayer", Command::openPlayer},
        {"tolva://shuffleAll", std::nullopt},      {"tolva://deleteLibrary", std::nullopt},
        {"https://next", std::nullopt},            {"tolva:", std::nullopt},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(Tolva::IncomingRequests::ownCommand(QUrl(QString::fromLatin1(testCase.url))), testCase.command) << testCase.url;
}

} // namespace
