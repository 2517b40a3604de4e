// A folder subscription deletes only on a complete listing, keeps edited songs and always previews deletions.
#include "TolvaCore/Import/FolderSubscribePlan.h"

#include <gtest/gtest.h>

using namespace Tolva;
using namespace Tolva::FolderSubscribePlan;

namespace {

// Feeds made-up folder listings to make() and checks the plan it returns: paths to add, songs to
// delete and songs kept although their file is gone. The listing, the songs delivered earlier,
// their edits and sizes, and the time of the last session are all passed in as values, so no files
// are needed on disk. needsPreview() then decides from a plan whether it must be shown first. All
// times are set relative to this one fixed moment, which keeps the results independent of the
// clock.
const QDateTime lastSession(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC);

// By default a file dates from ten days before the last session, too old to count as an add. An
// empty size stands for a file that is not on disk yet.
FolderFile file(const QString& name, std::optional<qint64> size, std::optional<QDateTime> newToFolder = lastSession.addDays(-10))
{
    return FolderFile{QStringLiteral("/folder/") + name, size, newToFolder};
}

// Two songs delivered before: "a" (100 bytes) and "b" (200 bytes), neither edited here.
const QHash<QString, bool> provenance{{QStringLiteral("a"), false}, {QStringLiteral("b"), false}};
// Listed files agree with these songs in both base name and size, as a.flac with 100 bytes does
// with "a".
const QHash<QString, qint64> sizes{{QStringLiteral("a"), 100}, {QStringLiteral("b"), 200}};

} // namespace

TEST(FolderSubscribePlan, OnlyACompleteNonEmptyListingOfFilesOnDiskCanDelete)
{
    struct Case {
        const char* name;
        std::vector<FolderFile> files;
        bool complete;
        QStringList deletions;
    };
    // Song "b" is absent from the first four listings, yet only the first may delete it. In the
    // fourth, c.flac has no size, and that one file holds back every deletion.
    const std::vector<Case> cases{
        {"b left the folder", {file(QStringLiteral("a.flac"), 100)}, true, {QStringLiteral("b")}},
        {"listing failed", {file(QStringLiteral("a.flac"), 100)}, false, {}},
        {"folder lists nothing", {}, true, {}},
        {"a file still in the cloud", {file(QStringLiteral("a.flac"), 100), file(QStringLiteral("c.flac"), std::nullopt)}, true, {}},
        {"both present", {file(QStringLiteral("a.flac"), 100), file(QStringLiteral("b.flac"), 200)}, true, {}},
    };
    for (const Case& test : cases) {
        const Plan plan = make(test.files, test.complete, lastSession, true, provenance, {}, sizes);
        EXPECT_EQ(plan.deletions, test.deletions) << test.name;
        // A listing that cannot delete must not report "b" as kept either.
        if (test.deletions.isEmpty()) {
            EXPECT_TRUE(plan.kept.isEmpty()) << test.name;
        }
    }
}

TEST(FolderSubscribePlan, EditedOrUnmirroredSongsAreKeptOrphanedOnesIgnored)
{
    const std::vector<FolderFile> files{file(QStringLiteral("x.flac"), 5)};
    // x.flac matches neither song, so both count as gone; with the fourth argument false they are
    // kept instead of deleted.
    EXPECT_EQ(make(files, true, lastSession, false, provenance, {}, sizes).kept.size(), 2);
    // An edit date for "a" moves it from the deletions to the kept songs, while "b" is still
    // deleted.
    const Plan edited = make(files, true, lastSession, true, provenance, {{QStringLiteral("a"), lastSession}}, sizes);
    EXPECT_EQ(edited.deletions, QStringList{QStringLiteral("b")});
    EXPECT_EQ(edited.kept, QStringList{QStringLiteral("a")});
    // True in the provenance marks the song as orphaned, so it appears in neither list.
    const Plan orphaned = make(files, true, lastSession, true, {{QStringLiteral("a"), true}}, {}, sizes);
    EXPECT_TRUE(orphaned.deletions.isEmpty());
    EXPECT_TRUE(orphaned.kept.isEmpty());
}

TEST(FolderSubscribePlan, AddsAreFilesNewerThanFiveMinutesBeforeTheLastSession)
{
    // The last session is at 12:00, so the limit is 11:55: four.flac at 11:56 is added and
    // six.flac at 11:54 is not. A file without a date counts as new.
    const std::vector<FolderFile> files{file(QStringLiteral("four.flac"), 1, lastSession.addSecs(-240)),
                                        file(QStringLiteral("six.flac"), 1, lastSession.addSecs(-360)),
                                        file(QStringLiteral("undated.flac"), 1, std::nullopt)};
    EXPECT_EQ(make(files, true, lastSession, false, {}, {}, {}).adds,
              (QStringList{QStringLiteral("/folder/four.flac"), QStringLiteral("/folder/undated.flac")}));
    // Without an earlier session there is no limit, so six.flac is added too.
    EXPECT_EQ(make(files, true, std::nullopt, false, {}, {}, {}).adds.size(), 3);
}

TEST(FolderSubscribePlan, DeletionsAreAlwaysPreviewedFirstSessionsToo)
{
    Plan oneDeletion;
    oneDeletion.deletions << QStringLiteral("a");
    // A single deletion is enough to need a preview, even with the second argument false; that
    // argument matters for plans that only add.
    EXPECT_TRUE(needsPreview(oneDeletion, false));
    Plan onlyAdds;
    onlyAdds.adds << QStringLiteral("/x.flac");
    EXPECT_FALSE(needsPreview(onlyAdds, false));
    EXPECT_TRUE(needsPreview(onlyAdds, true));
    // An empty plan has nothing to show, whatever the second argument.
    EXPECT_FALSE(needsPreview(Plan{}, true));
}
