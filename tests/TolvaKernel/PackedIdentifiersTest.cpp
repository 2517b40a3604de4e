// Packed identifier lists keep every identifier as it was, compare in order and find only whole identifiers.
#include "TolvaKernel/LibraryDatabase/PackedIdentifiers.h"

#include <gtest/gtest.h>

using namespace Tolva;

namespace {

// Identifiers are file paths: any script, spaces, and one may begin another.
const std::vector<QString> awkward = {QStringLiteral("Sigur Rós/Ágætis byrjun/01 Intro.flac"),
                                      QStringLiteral("a"),
                                      QStringLiteral("ab"),
                                      QString(),
                                      QStringLiteral("東京/夜 100%.mp3")};

TEST(PackedIdentifiersTest, KeepsEveryIdentifierAsItWas)
{
    const PackedIdentifiers packed(awkward);
    ASSERT_EQ(packed.size(), awkward.size());
    EXPECT_EQ(packed.texts(), awkward);
    EXPECT_EQ(packed.at(1), "a");
    EXPECT_EQ(packed.at(3), "");
    EXPECT_EQ(QString::fromUtf8(packed.at(4).data(), qsizetype(packed.at(4).size())), awkward[4]);
    EXPECT_TRUE(PackedIdentifiers().texts().empty());

    // A list appended after another keeps its boundaries; a cleared one is empty and fills again.
    PackedIdentifiers joined(std::vector<QString>(awkward.begin(), awkward.begin() + 2));
    joined.append(PackedIdentifiers(std::vector<QString>(awkward.begin() + 2, awkward.end())));
    EXPECT_EQ(joined, packed);
    joined.clear();
    EXPECT_TRUE(joined.empty());
    joined.append(std::string_view("a"));
    EXPECT_EQ(joined.texts(), std::vector<QString>{QStringLiteral("a")});
}

// Answers are equal only when they hold the same identifiers in the same order, not merely the same
// bytes.
TEST(PackedIdentifiersTest, EqualOnlyForTheSameIdentifiersInOrder)
{
    using Ids = std::vector<QString>;
    struct Case {
        const char* name;
        Ids left;
        Ids right;
        bool equal;
    };
    const std::vector<Case> cases = {
        {"the same", awkward, awkward, true},
        {"both empty", {}, {}, true},
        {"split elsewhere", {"ab", "c"}, {"a", "bc"}, false},
        {"an empty identifier more", {"a"}, {"a", ""}, false},
        {"reordered", {"a", "b"}, {"b", "a"}, false},
        {"one longer", {"a", "b"}, {"a", "b", "c"}, false},
        {"one changed", {"a", "b"}, {"a", "c"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PackedIdentifiers(c.left) == PackedIdentifiers(c.right), c.equal) << c.name;

    PackedIdentifiers appended;
    for (const QString& identifier : awkward)
        appended.append(identifier.toStdString());
    EXPECT_EQ(appended, PackedIdentifiers(awkward));
}

TEST(PackedIdentifiersTest, FindsWholeIdentifiersOnly)
{
    const PackedIdentifiers packed(std::vector<QString>{"ab", "Ágætis", "cd"});
    struct Case {
        const char* name;
        QSet<QString> asked;
        bool found;
    };
    const std::vector<Case> cases = {
        {"one held", {"zz", "cd"}, true},
        {"non-ASCII held", {"Ágætis"}, true},
        {"a prefix", {"a"}, false},
        {"two held ones run together", {"abcd", "bÁ"}, false},
        {"nothing asked", {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(packed.containsAny(c.asked), c.found) << c.name;
    EXPECT_FALSE(PackedIdentifiers().containsAny({"ab"}));
}

} // namespace
