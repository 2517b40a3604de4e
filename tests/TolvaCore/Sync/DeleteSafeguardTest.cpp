// Sync deletes only when the numbers look sane, never over a failed listing, and says why it refused.
#include "TolvaCore/Sync/DeleteSafeguard.h"

#include <gtest/gtest.h>

namespace DeleteSafeguardTesting {

using namespace Tolva::Sync;
using Decision = DeleteSafeguard::Decision;

TEST(DeleteSafeguard, DeletesOnlyWhenTheNumbersLookSane)
{
    struct Case {
        DeleteSafeguard::Inputs inputs;
        Decision decision;
    };
    const Case cases[] = {
        {{0, 0, 100}, Decision::nothingToDo},
        {{9, 1, 1000}, Decision::allowed},          // few deletions: the proportions do not count
        {{9, 0, 1000}, Decision::remoteEmpty},      // an empty other side, however few
        {{50, 25, 100}, Decision::allowed},         // exactly half, exactly a quarter
        {{51, 25, 100}, Decision::disproportionate},
        {{10, 24, 100}, Decision::disproportionate},
        {{50, 30, 101}, Decision::allowed},         // halves round down
        {{51, 30, 101}, Decision::disproportionate},
        // Whatever the numbers, not over a failed listing or a missing folder.
        {{3, 500, 1000, true, false}, Decision::listingFailed},
        {{3, 500, 1000, false, true}, Decision::libraryFolderMissing},
        {{0, 500, 1000, true, true}, Decision::nothingToDo},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeleteSafeguard::decide(c.inputs), c.decision)
            << c.inputs.toRemove << " of " << c.inputs.localSongs << ", remote " << c.inputs.remoteSongs;
}

TEST(DeleteSafeguard, RefusalsSayWhy)
{
    const DeleteSafeguard::Inputs inputs{51, 25, 100};
    EXPECT_EQ(DeleteSafeguard::statusLine(Decision::disproportionate, inputs),
              QStringLiteral("SAFEGUARD: Remote has 25 songs but would delete 51/100 — aborting delete phase"));
    EXPECT_EQ(DeleteSafeguard::statusLine(Decision::remoteEmpty, {9, 0, 1000}),
              QStringLiteral("SAFEGUARD: Remote library is empty — refusing to delete 9 local songs"));
    for (const Decision refusal : {Decision::listingFailed, Decision::libraryFolderMissing, Decision::remoteEmpty})
        EXPECT_TRUE(DeleteSafeguard::statusLine(refusal, inputs).startsWith(QStringLiteral("SAFEGUARD:")));
    EXPECT_TRUE(DeleteSafeguard::statusLine(Decision::nothingToDo, inputs).isEmpty());
}

TEST(DeleteSafeguard, APlaylistMirrorCountsOnlyItsPlaylist)
{
    // The other side's playlist lacks "b"; the songs outside the local playlist are not the run's to delete.
    const QSet<QString> lacking{QStringLiteral("b"), QStringLiteral("x1"), QStringLiteral("x2")};
    const QSet<QString> localPlaylist{QStringLiteral("a"), QStringLiteral("b")};
    const QSet<QString> scoped = DeleteSafeguard::withinScope(lacking, localPlaylist);
    EXPECT_EQ(scoped, QSet<QString>{QStringLiteral("b")});
    EXPECT_EQ(DeleteSafeguard::decide({scoped.size(), 1, localPlaylist.size()}), Decision::allowed);
}

} // namespace DeleteSafeguardTesting
