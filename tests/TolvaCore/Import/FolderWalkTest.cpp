// A folder walk reports each file once and every folder it could not list; a missing root is a failure.
#include "FolderTrees.h"

#include "TolvaCore/Import/FolderWalk.h"

#include <QTemporaryDir>

#include <cstring>

using namespace Tolva;

namespace {

// Runs the folder walk over trees made on disk and compares what its callbacks reported with a
// table of expected results. walkTree does the collecting: it turns each reported path into one
// relative to the tree and returns sorted lists with the walk's outcome. The parameterised test
// sends each tree through it twice, once per rule set. Two plain tests call the walk directly, for
// a root that does not exist and for a folder the visitor turns down.
struct WalkedTree {
    QStringList files;
    QStringList throughLink;
    QStringList folders;
    FolderWalk::Outcome outcome;
};

WalkedTree walkTree(const FolderTrees::Made& tree, FolderWalk::Rules rules)
{
    WalkedTree walked;
    FolderWalk::Visitor visitor;
    visitor.file = [&](const FolderWalk::Entry& entry) {
        const QString path = tree.relative(QFile::decodeName(entry.path));
        walked.files << path;
        if (entry.throughLink)
            walked.throughLink << path;
    };
    visitor.folder = [&](const FolderWalk::Entry& entry) {
        walked.folders << tree.relative(QFile::decodeName(entry.path));
        // True lets the walk go into the folder; false would keep it out, as the last test shows.
        return true;
    };
    walked.outcome = FolderWalk::walk(tree.root(), rules, visitor);
    // Sorting takes the order of the directory listing out of the comparison but keeps duplicates,
    // so a file reported twice still fails the test.
    walked.files.sort();
    walked.throughLink.sort();
    walked.folders.sort();
    return walked;
}

class FolderWalkTable : public FolderTrees::TreeTest {};

} // namespace

TEST_P(FolderWalkTable, ReportsEachFileOnceAndEveryFolderItCouldNotList)
{
    const FolderTrees::Case& table = GetParam();
    struct Expected {
        FolderWalk::Rules rules;
        const QStringList& files;
        const QStringList& folders;
    };
    for (const Expected& expected : {Expected{FolderWalk::libraryRules, table.library, table.libraryFolders},
                                     Expected{FolderWalk::asGivenRules, table.asGiven, table.asGivenFolders}}) {
        SCOPED_TRACE(expected.rules.includeHidden ? "as given" : "library");
        const WalkedTree walked = walkTree(tree(), expected.rules);
        EXPECT_EQ(walked.files, FolderTrees::sorted(expected.files));
        EXPECT_EQ(walked.folders, FolderTrees::sorted(expected.folders));
        // The table has one list of linked files for both rule sets, so it is narrowed to the
        // files expected under this one.
        EXPECT_EQ(walked.throughLink, FolderTrees::among(table.throughLink, expected.files));
        EXPECT_EQ(walked.outcome.complete(), table.complete);
        if (!table.complete) {
            // An assertion that stops the test, because front() on an empty list is undefined.
            ASSERT_EQ(walked.outcome.unlisted.size(), 1u);
            EXPECT_EQ(walked.outcome.unlisted.front().folder, tree().root() + "/" + FolderTrees::lockedName);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Trees, FolderWalkTable, ::testing::ValuesIn(FolderTrees::cases()), FolderTrees::testName);

TEST(FolderWalk, AMissingRootIsAFailedListingNotAnEmptyOne)
{
    const FolderWalk::Outcome outcome =
        FolderWalk::walk(QStringLiteral("/nonexistent/folder"), FolderWalk::libraryRules, {[](const FolderWalk::Entry&) {}});
    ASSERT_EQ(outcome.unlisted.size(), 1u);
    EXPECT_EQ(outcome.unlisted.front().folder, QStringLiteral("/nonexistent/folder"));
    EXPECT_EQ(outcome.unlisted.front().error, ENOENT);
}

TEST(FolderWalk, AFolderTheVisitorDeclinesIsNotEntered)
{
    QTemporaryDir base;
    FolderTrees::file(base.path() + "/keep/a.flac");
    FolderTrees::file(base.path() + "/skip/b.flac");
    QStringList files;
    FolderWalk::Visitor visitor;
    visitor.file = [&](const FolderWalk::Entry& entry) { files << QString::fromUtf8(entry.name); };
    visitor.folder = [](const FolderWalk::Entry& entry) { return std::strcmp(entry.name, "skip") != 0; };
    // A declined folder is not a failed listing: the outcome stays complete although skip/b.flac
    // was never reported.
    EXPECT_TRUE(FolderWalk::walk(base.path(), FolderWalk::libraryRules, visitor).complete());
    EXPECT_EQ(files, QStringList{"a.flac"});
}
