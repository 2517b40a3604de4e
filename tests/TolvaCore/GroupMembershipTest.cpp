// Moving a song between groups answers the groups left and joined, keeping the spellings still in use.
#include "TolvaCore/Library/Reading/GroupMembership.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Tolva;

namespace {

// Builds a small membership of four songs under three spellings, moves songs through it and checks
// what it then answers. The fold function passed to the constructor makes "Blue" and "BLUE" one
// group, "blue". The folds returned by moveSongs go straight into namesFolding, which answers the
// spellings that songs still hold.
QString asciiLowered(const QString& text) { return text.toLower(); }

SongDigest membershipDigest(const char* id) { return SongDigest::of(QString::fromUtf8(id)); }

// Songs a, b in "Blue", c in "BLUE", d in "Hits".
GroupMembership heldMembership()
{
    SongMembers read;
    // Each song points at its spelling by index, so the order of the names matters: index 1 puts
    // the third song under "BLUE".
    read.names = {QStringLiteral("Blue"), QStringLiteral("BLUE"), QStringLiteral("Hits")};
    read.songs = {{membershipDigest("a"), 0}, {membershipDigest("b"), 0}, {membershipDigest("c"), 1}, {membershipDigest("d"), 2}};
    return GroupMembership(std::move(read), asciiLowered);
}

// Works on its own copy. Both sides of a comparison pass through it, so the order in which
// spellings are answered does not matter.
std::vector<QString> sortedNames(std::vector<QString> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

TEST(GroupMembership, AMoveAnswersTheGroupsLeftAndJoinedAndKeepsTheSpellingsHeld)
{
    // A song in `changed` but not in `now` is gone; one listed there with nullopt still exists but
    // has no group.
    struct Case {
        const char* what;
        std::vector<SongDigest> changed;
        std::vector<GroupMembership::NowNamed> now;
        QSet<QString> folds;
        std::vector<QString> spellingsAfter; // of the folds answered
        std::size_t songsAfter;
    };
    // In the first case the fourth song leaves "Hits" and joins "blue", so both folds are
    // answered, but "Hits" has no song left and gives no spelling. A song that keeps its album
    // still has its fold answered.
    const std::vector<Case> cases = {
        {"a song moves to another album", {membershipDigest("d")}, {{membershipDigest("d"), QStringLiteral("blue")}}, {"hits", "blue"},
         {"BLUE", "Blue", "blue"}, 4},
        {"a song leaves every album", {membershipDigest("c")}, {{membershipDigest("c"), std::nullopt}}, {"blue"}, {"Blue"}, 3},
        {"a song goes", {membershipDigest("a")}, {}, {"blue"}, {"BLUE", "Blue"}, 3},
        {"a song comes", {membershipDigest("e")}, {{membershipDigest("e"), QStringLiteral("New")}}, {"new"}, {"New"}, 5},
        {"a song not held is gone already", {membershipDigest("x")}, {}, {}, {}, 4},
        {"a song keeps its album", {membershipDigest("b")}, {{membershipDigest("b"), QStringLiteral("Blue")}}, {"blue"}, {"BLUE", "Blue"}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh membership, since moveSongs changes it.
        GroupMembership membership = heldMembership();
        const QSet<QString> folds = membership.moveSongs(c.changed, c.now);
        EXPECT_EQ(folds, c.folds);
        EXPECT_EQ(sortedNames(membership.namesFolding(folds)), sortedNames(c.spellingsAfter));
        EXPECT_EQ(membership.songCount(), c.songsAfter);
    }
}

TEST(GroupMembership, ASpellingNoSongHoldsAnyMoreIsNotReadButStillFolds)
{
    GroupMembership membership = heldMembership();
    // This was the sole song under "Hits", so the spelling stays known with no song holding it.
    membership.moveSongs({membershipDigest("d")}, {{membershipDigest("d"), QStringLiteral("Blue")}});
    EXPECT_TRUE(membership.namesFolding({QStringLiteral("hits")}).empty());
    EXPECT_EQ(membership.foldOf(QStringLiteral("Hits")), QStringLiteral("hits"));
    // The song moves back: the spelling is held again.
    membership.moveSongs({membershipDigest("d")}, {{membershipDigest("d"), QStringLiteral("Hits")}});
    EXPECT_EQ(membership.namesFolding({QStringLiteral("hits")}), std::vector<QString>{QStringLiteral("Hits")});
}

} // namespace
