// Import paths never leave their folder: components sanitised, links followed, prefixes not mistaken for parents.
#include "Support/TemporaryHome.h"

#include "TolvaCore/Import/ImportPaths.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace Tolva;

// Checks the string and path rules that decide where an imported file may go: how a piece of text
// becomes a single file name, which paths count as inside a folder, which count as staging, and
// what remains of a path once its folder is taken off. Sanitising is tested on plain strings. The
// other tests build their paths under a temporary home, and only the one for isInside makes
// folders and a link there, since its answer depends on what a link points to.
TEST(ImportPaths, SanitisedComponentsNeverLeaveTheirFolder)
{
    struct Case {
        QString text;
        QString extension;
        QString expected;
    };
    const QString longName(300, u'a');
    // Slashes, backslashes and colons become underscores, and so does each leading dot of a longer
    // name, while control characters are dropped. A name of dots alone, or one with nothing left,
    // becomes a single underscore. The extension is cleaned too, and its dot is added after the
    // name's own: "03 T.N.T." gives "03 T.N.T..mp3".
    const std::vector<Case> cases{
        {QStringLiteral("AC/DC"), {}, QStringLiteral("AC_DC")},
        {QStringLiteral("Live: 1991"), {}, QStringLiteral("Live_ 1991")},
        {QStringLiteral("a\\b"), {}, QStringLiteral("a_b")},
        {QStringLiteral(".."), {}, QStringLiteral("_")},
        {QStringLiteral("."), {}, QStringLiteral("_")},
        {QString(), {}, QStringLiteral("_")},
        {QStringLiteral(".hidden"), {}, QStringLiteral("_hidden")},
        {QStringLiteral("..secret"), {}, QStringLiteral("__secret")},
        {QStringLiteral("nul") + QChar(0) + QStringLiteral("byte"), {}, QStringLiteral("nulbyte")},
        {QStringLiteral("line\nbreak\r\n"), QStringLiteral("fl\tac"), QStringLiteral("linebreak.flac")},
        {QStringLiteral("tab\tdel") + QChar(0x7f) + QChar(0x85) + QStringLiteral("end"), {}, QStringLiteral("tabdelend")},
        {QStringLiteral("\n"), {}, QStringLiteral("_")},
        {QStringLiteral("03 T.N.T."), QStringLiteral("mp3"), QStringLiteral("03 T.N.T..mp3")},
        {QStringLiteral("/"), QStringLiteral("flac"), QStringLiteral("_.flac")},
    };
    for (const Case& test : cases)
        EXPECT_EQ(ImportPaths::sanitizedComponent(test.text, test.extension), test.expected) << test.text.toStdString();

    const QString capped = ImportPaths::sanitizedComponent(longName, QStringLiteral("flac"));
    // The limit is in bytes and includes the extension: 250 letters and the 5 bytes of ".flac".
    // The name is shortened, never the extension.
    EXPECT_EQ(capped.toUtf8().size(), 255);
    EXPECT_TRUE(capped.endsWith(QStringLiteral(".flac")));
    // Multi-byte characters are never cut in half.
    const QString accented = ImportPaths::sanitizedComponent(QString(200, QChar(0x00E9)));
    EXPECT_LE(accented.toUtf8().size(), 255);
    // Each é takes two bytes in UTF-8, so 127 of them make 254 bytes and one more would make 256.
    EXPECT_EQ(accented, QString(127, QChar(0x00E9)));
}

TEST(ImportPaths, InsideMeansBelowTheFolderNotASiblingWithTheSamePrefix)
{
    TestSupport::TemporaryHome home;
    const QString library = home.path() + QStringLiteral("/Tolva");
    QDir().mkpath(library);
    QDir().mkpath(home.path() + QStringLiteral("/Tolva2"));
    EXPECT_TRUE(ImportPaths::isInside(library, library + QStringLiteral("/a/b.mp3")));
    EXPECT_FALSE(ImportPaths::isInside(library, home.path() + QStringLiteral("/Tolva2/b.mp3")));
    // The text starts with the library's path, yet ".." leads back out, so comparing prefixes
    // alone would get this wrong.
    EXPECT_FALSE(ImportPaths::isInside(library, library + QStringLiteral("/../outside.mp3")));
    EXPECT_FALSE(ImportPaths::isInside(library, library));
    // Through a symbolic link that leads out of the folder.
    ASSERT_TRUE(QFile::link(home.path() + QStringLiteral("/Tolva2"), library + QStringLiteral("/escape")));
    // No x.mp3 exists behind the link, so the link has to be followed even for a file not yet
    // written.
    EXPECT_FALSE(ImportPaths::isInside(library, library + QStringLiteral("/escape/x.mp3")));
}

TEST(ImportPaths, StagingIsTheLibraryFoldersOwnFoldersOnly)
{
    TestSupport::TemporaryHome home;
    const QString library = home.path() + QStringLiteral("/Tolva");
    EXPECT_TRUE(ImportPaths::isStagingPath(library, library + QStringLiteral("/Inbox/song.mp3")));
    EXPECT_TRUE(ImportPaths::isStagingPath(library, library + QStringLiteral("/.tolva-received/a/song.mp3")));
    // The near misses: a staging name beside the library or under another folder, and a longer
    // name that merely starts with "Inbox".
    EXPECT_FALSE(ImportPaths::isStagingPath(library, home.path() + QStringLiteral("/Inbox Music/song.mp3")));
    EXPECT_FALSE(ImportPaths::isStagingPath(library, home.path() + QStringLiteral("/Inbox/song.mp3")));
    EXPECT_FALSE(ImportPaths::isStagingPath(library, library + QStringLiteral("/Inboxes/song.mp3")));
    EXPECT_FALSE(ImportPaths::isStagingPath(library, home.path() + QStringLiteral("/x/.tolva-received/song.mp3")));
}

TEST(ImportPaths, RelativePathRemovesOnlyTheLeadingFolder)
{
    TestSupport::TemporaryHome home;
    const QString library = home.path() + QStringLiteral("/Tolva");
    // The library's path occurs twice here; removing each occurrence would lose the inner one and
    // name a different file.
    EXPECT_EQ(ImportPaths::relativePath(library, library + QStringLiteral("/Artists/A") + library + QStringLiteral("/x.mp3")),
              QStringLiteral("Artists/A") + library + QStringLiteral("/x.mp3"));
    // A path outside the folder has no relative form, so only its file name is left.
    EXPECT_EQ(ImportPaths::relativePath(library, home.path() + QStringLiteral("/elsewhere/x.mp3")), QStringLiteral("x.mp3"));
}
