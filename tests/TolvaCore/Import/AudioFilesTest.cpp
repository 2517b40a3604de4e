// Walking for audio finds hidden and nested files, passes over only the program's own entries, and tells failures.
#include "FolderTrees.h"
#include "ImportTestSupport.h"

#include "TolvaCore/Import/AudioFiles.h"
#include "TolvaKernel/KernelStorage.h"


#include <algorithm>

#include <sys/stat.h>

using namespace Tolva;
using namespace ImportTesting;

// Builds folders in a temporary home, walks them through AudioFiles and compares the paths listed
// with those expected. The first tests lay out their own files, the last two run once for each
// tree in FolderTrees and take their expectations from that tree's table. A listing carries more
// than paths: complete tells whether every folder could be listed, indirect holds positions in
// files, and stamps is either empty or runs parallel to files. Anything that reorders files
// therefore breaks the other two, so helpers turn positions into paths before sorting.
TEST(AudioFiles, WalksHiddenAndNestedAudioButNotTrashTheProgramsOwnOrOtherFiles)
{
    TestSupport::TemporaryHome home;
    const QString root = home.path() + QStringLiteral("/Walk");
    copyFixture(root + QStringLiteral("/a.flac"));
    copyFixture(root + QStringLiteral("/.hidden/b.FLAC"));
    copyFixture(root + QStringLiteral("/.Trash/c.flac"));
    copyFixture(root + QStringLiteral("/.Trash-1000/files/d.flac"));
    writeBytes(root + QStringLiteral("/e.txt"), "text");
    writeBytes(root + QStringLiteral("/.DS_Store"), "x");
    // Listed as cloud/f.mp3, the name the placeholder stands for, although no file of that name
    // exists here. The next two stay out: one stands for a text file, the other lacks the leading
    // dot and so is just a file ending in icloud.
    writeBytes(root + QStringLiteral("/cloud/.f.mp3.icloud"), "placeholder");
    writeBytes(root + QStringLiteral("/cloud/.notes.txt.icloud"), "placeholder");
    writeBytes(root + QStringLiteral("/cloud/g.mp3.icloud"), "not a placeholder: no leading dot");
    // A link back to the root makes a cycle. The exact list expected below shows that the walk
    // ends and lists nothing a second time under loop.
    ASSERT_TRUE(QFile::link(root, root + QStringLiteral("/loop")));
    // The library folder inside: a delivery on its way in, a half-done copy (audio by its bytes).
    KernelStorage::setMusicFolderProvider([root] { return QUrl::fromLocalFile(root + QStringLiteral("/Tolva")); });
    copyFixture(root + QStringLiteral("/Tolva/.tolva-received/h.flac"));
    copyFixture(root + QStringLiteral("/Tolva/Artists/A/.tolva-partial-0123"));

    AudioFiles::Listing with = AudioFiles::audioFilesIn(root, true);
    // The order of a walk is not part of what is tested. Sorted, .hidden comes first because a dot
    // sorts before letters.
    std::sort(with.files.begin(), with.files.end());
    EXPECT_TRUE(with.complete);
    EXPECT_EQ(with.files, (std::vector<QString>{root + QStringLiteral("/.hidden/b.FLAC"), root + QStringLiteral("/a.flac"),
                                                root + QStringLiteral("/cloud/f.mp3")}));
    // With false the placeholder is left out, so the three files above become two: a.flac and
    // .hidden/b.FLAC.
    EXPECT_EQ(AudioFiles::audioFilesIn(root, false).files.size(), 2u);
}

// Only the program's own entries are passed over: its delivery folder by its place in the library
// folder, its files by their whole form. A user's entry of a like name anywhere else is walked.
TEST(AudioFiles, TheProgramsOwnEntriesArePassedOverByPlaceAndFormNotByTheirFirstLetters)
{
    TestSupport::TemporaryHome home;
    const QString root = home.musicFolder(); // holds the library folder, "Tolva"
    const struct {
        const char* path;
        bool walked;
    } cases[] = {
        {"Tolva/.tolva-received/delivered.flac", false},
        {"Tolva/Artists/A/.tolva-partial-0123", false},
        {"Tolva/Artists/A/.tolva-stage-a1B2c3.flac", false},
        {"Tolva/Artists/A/.song.flac.tolva-a1B2c3.flac", false},
        {"Tolva/.tolva-import-pending-7.flac", false},
        {"Tolva/Artists/A/song.flac", true},
        {"Shared/.tolva-received/mine.flac", true},
        {"Shared/.tolva-received/deeper/also mine.flac", true},
        {"Shared/.tolva-mixes/mix.flac", true},
        {"Shared/.tolva-song.flac", true},
        {"Tolva/Artists/.tolva-received/user's.flac", true},
    };
    // Every path gets the same real audio, so a file missing from a listing was passed over for
    // its place or name, not for its content.
    for (const auto& c : cases)
        copyFixture(root + u'/' + QString::fromUtf8(c.path));
    // The program's entries must be recognised whether the walk starts above the library folder or
    // at it.
    for (const QString& walkRoot : {root, root + QStringLiteral("/Tolva")}) {
        const AudioFiles::Listing listing = AudioFiles::audioFilesIn(walkRoot, false);
        EXPECT_TRUE(listing.complete);
        for (const auto& c : cases) {
            const QString path = root + u'/' + QString::fromUtf8(c.path);
            // From the library folder the four Shared cases lie outside the walk, which leaves
            // seven of the eleven to check.
            if (!path.startsWith(walkRoot + u'/'))
                continue;
            const bool found = std::find(listing.files.begin(), listing.files.end(), path) != listing.files.end();
            EXPECT_EQ(found, c.walked) << c.path << " from " << walkRoot.toStdString();
        }
    }
}

// A walk judges most names by their bytes; it takes exactly the files the judgement by text takes.
TEST(AudioFiles, AWalkTakesTheFilesTheirNamesOrBytesMakeAudio)
{
    TestSupport::TemporaryHome home;
    const QString root = home.path() + QStringLiteral("/Names");
    struct Case {
        const char* name;
        bool audio;
    };
    // A name without an extension, or ending in a bare dot, is judged by content and counts as
    // audio here. An extension that is not an audio one settles it the other way: long.flacx is
    // refused although its bytes are audio.
    const std::vector<Case> cases{
        {"upper.FLAC", true}, {"mixed.Mp3", true}, {"long.flacx", false}, {"trailing dot.", true}, {"no extension", true},
        {"aiff.aiff", true}, {"cover.jpg", false}, {"accented.flaç", false}, {"Sigur Rós – Hoppípolla.flac", true},
        {"book.m4b", true}, {"two.dots.opus", true}, {"text.txt", false},
    };
    for (const Case& each : cases) {
        const QString path = root + u'/' + QString::fromUtf8(each.name);
        if (QString::fromUtf8(each.name).endsWith(QStringLiteral(".txt")) || QString::fromUtf8(each.name).endsWith(QStringLiteral(".jpg")))
            writeBytes(path, "not audio");
        else
            copyFixture(path);
        // Pins the judgement of a single file to the table first, so that a mismatch below can
        // only come from the walk.
        ASSERT_EQ(AudioFiles::isAudioFile(path), each.audio) << each.name;
    }
    for (const AudioFiles::Listing& listing : {AudioFiles::audioFilesIn(root, true, AudioFiles::Stamps::taken),
                                               AudioFiles::audioFilesInLibraryFolder(root)}) {
        QStringList found;
        for (const QString& file : listing.files)
            found << file.mid(root.size() + 1);
        for (const Case& each : cases)
            EXPECT_EQ(found.contains(QString::fromUtf8(each.name)), each.audio) << each.name;
    }
}

// An empty list means no audio only when complete is true. A caller that ignores the flag would
// take an unreachable folder for an empty one.
TEST(AudioFiles, AFolderThatCannotBeListedIsAnIncompleteListingNotAnEmptyOne)
{
    const AudioFiles::Listing listing = AudioFiles::audioFilesIn(QStringLiteral("/nonexistent/folder"), false);
    EXPECT_FALSE(listing.complete);
    EXPECT_TRUE(listing.files.empty());
}

TEST(AudioFiles, PlaceholderTargetsNeedTheDotAndTheExtension)
{
    // Both the leading dot and the ending are dropped, and the folder is kept. Without either of
    // them there is no target.
    EXPECT_EQ(AudioFiles::placeholderTarget(QStringLiteral("/x/.song.flac.icloud")), QStringLiteral("/x/song.flac"));
    EXPECT_FALSE(AudioFiles::placeholderTarget(QStringLiteral("/x/song.flac.icloud")));
    EXPECT_FALSE(AudioFiles::placeholderTarget(QStringLiteral("/x/.song.flac")));
    // Only the name is judged, in any letter case; no such file exists.
    EXPECT_TRUE(AudioFiles::isAudioFileName(QStringLiteral("x.OPUS")));
    EXPECT_FALSE(AudioFiles::isAudioFileName(QStringLiteral("x.jpg")));
}

namespace {

// Goes by names alone, so audio without a telling extension would drop out of the expectation.
QStringList audioOnly(const QStringList& files)
{
    return FolderTrees::named(files, AudioFiles::isAudioFileName);
}

struct FoundAudio {
    QStringList files;
    QStringList indirect;
};

FoundAudio relativeListing(const FolderTrees::Made& tree, const AudioFiles::Listing& listing)
{
    FoundAudio found;
    for (std::size_t index = 0; index < listing.files.size(); ++index) {
        found.files << tree.relative(listing.files[index]);
        // Looks the position up while files still has the walk's order. With files {b, a} and
        // indirect {0}, b is the indirect one, though it ends up second once sorted.
        if (std::find(listing.indirect.begin(), listing.indirect.end(), index) != listing.indirect.end())
            found.indirect << tree.relative(listing.files[index]);
    }
    found.files.sort();
    found.indirect.sort();
    return found;
}

class AudioFilesTrees : public FolderTrees::TreeTest {};

} // namespace

// The user's folders are walked as given (the import, a folder source), the library folder by the
// library's rules (its scan, the organiser).
TEST_P(AudioFilesTrees, UserFoldersAreWalkedAsGivenAndTheLibraryFolderByItsRules)
{
    const AudioFiles::Listing given = AudioFiles::audioFilesIn(tree().root(), false);
    EXPECT_EQ(relativeListing(tree(), given).files, audioOnly(table().asGiven));
    // The table's linked paths cover the library's walk, so only those that this walk lists as
    // well are expected.
    EXPECT_EQ(relativeListing(tree(), given).indirect, audioOnly(FolderTrees::among(table().throughLink, table().asGiven)));
    EXPECT_EQ(given.complete, table().complete);

    const AudioFiles::Listing library = AudioFiles::audioFilesInLibraryFolder(tree().root());
    EXPECT_EQ(relativeListing(tree(), library).files, audioOnly(table().library));
    EXPECT_EQ(relativeListing(tree(), library).indirect, audioOnly(table().throughLink));
    EXPECT_EQ(library.complete, table().complete);
}

// A stamped walk gives each file it meets directly that file's own size and time, and none to a file
// behind a link or a placeholder.
TEST_P(AudioFilesTrees, AStampedWalkStampsEachFileItMeetsDirectly)
{
    const AudioFiles::Listing unstamped = AudioFiles::audioFilesIn(tree().root(), true);
    // Each position gets its own second, so a stamp given to the wrong file shows even where sizes
    // are equal. The 7 nanoseconds show that the part below a second is kept.
    for (std::size_t index = 0; index < unstamped.files.size(); ++index)
        setFileTimes(unstamped.files[index], {1'600'000'000 + static_cast<time_t>(index), 7});
    EXPECT_TRUE(unstamped.stamps.empty());

    const AudioFiles::Listing listing = AudioFiles::audioFilesIn(tree().root(), true, AudioFiles::Stamps::taken);
    // Must hold before the loop, which reads stamps by the positions of files.
    ASSERT_EQ(listing.stamps.size(), listing.files.size());
    for (std::size_t index = 0; index < listing.files.size(); ++index) {
        SCOPED_TRACE(tree().relative(listing.files[index]).toStdString());
        const bool indirect = std::find(listing.indirect.begin(), listing.indirect.end(), index) != listing.indirect.end();
        struct stat status {};
        // Follows links, so a linked file has a size and time here too, yet its stamp is expected
        // to be empty.
        ASSERT_EQ(::stat(QFile::encodeName(listing.files[index]).constData(), &status), 0);
        EXPECT_EQ(listing.stamps[index], indirect ? std::nullopt : SizeAndTime::of(status));
    }
}

INSTANTIATE_TEST_SUITE_P(Trees, AudioFilesTrees, ::testing::ValuesIn(FolderTrees::cases()), FolderTrees::testName);
