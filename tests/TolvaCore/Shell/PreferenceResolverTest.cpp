// Preference trees resolve their conditional nodes at any depth into fresh copies, dropping empty groups.
#include "TolvaCore/Shell/PreferenceResolver.h"

#include <gtest/gtest.h>

namespace PreferenceResolverTesting {

using namespace Tolva;
using Kind = PreferenceNode::Kind;

// The title doubles as the key, so a test can name a leaf with one word.
PreferenceNodePtr leaf(const QString& title)
{
    auto made = std::make_shared<PreferenceNode>();
    made->kind = Kind::boolean;
    made->title = title;
    made->key = title;
    return made;
}

// The symbol name gives the copying test a field besides title and children to compare between a
// built group and its resolved copy.
PreferenceNodePtr group(const QString& title, PreferenceTree children)
{
    auto made = std::make_shared<PreferenceNode>();
    made->kind = Kind::group;
    made->title = title;
    made->children = std::move(children);
    made->symbolName = QStringLiteral("gear");
    return made;
}

// The getter keeps the pointer to the flag, not its value, so changing the flag later changes what
// the next resolution sees. The flag must outlive the node. The yielded node is shared and is the
// same one on every call; null means absent.
PreferenceNodePtr when(bool* present, PreferenceNodePtr yielded)
{
    auto made = std::make_shared<PreferenceNode>();
    made->kind = Kind::conditional;
    made->getter = [present, yielded]() -> PreferenceNodePtr { return *present ? yielded : nullptr; };
    return made;
}

// The resolved tree as text: titles, groups in brackets.
QString shape(const PreferenceTree& nodes)
{
    // A conditional node left unresolved has no title and would show as a stray space in the
    // joined text, so the comparison catches it.
    QStringList parts;
    for (const PreferenceNodePtr& node : nodes)
        parts << (node->kind == Kind::group ? node->title + QLatin1Char('[') + shape(node->children) + QLatin1Char(']') : node->title);
    return parts.join(QLatin1Char(' '));
}

// The name also becomes part of the generated test's name, so it may hold only letters, digits and
// underscores.
struct Case {
    const char* name;
    bool present;
    const char* expected;
};

class PreferenceResolverTest : public ::testing::TestWithParam<Case> {};

TEST_P(PreferenceResolverTest, ConditionalNodesAndEmptyGroupsResolveAtAnyDepth)
{
    bool present = GetParam().present;
    // With the flag off, B1 loses its only child and goes, which leaves B empty, so B goes as
    // well: emptiness has to be judged after the children are resolved. D has no children and is
    // dropped even when its flag is on.
    const PreferenceTree built{
        group(QStringLiteral("A"), {leaf(QStringLiteral("a1")), when(&present, leaf(QStringLiteral("a2")))}),
        group(QStringLiteral("B"), {group(QStringLiteral("B1"), {when(&present, leaf(QStringLiteral("b")))})}),
        when(&present, group(QStringLiteral("C"), {when(&present, leaf(QStringLiteral("c")))})),
        when(&present, group(QStringLiteral("D"), {})),
        leaf(QStringLiteral("e")),
    };
    EXPECT_EQ(shape(PreferenceResolver::resolve(built)), QString::fromLatin1(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Table, PreferenceResolverTest,
                         ::testing::Values(Case{"present", true, "A[a1 a2] B[B1[b]] C[c] e"},
                                           Case{"absent", false, "A[a1] e"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PreferenceResolver, ResolvedGroupsAreNewCopiesThatRememberTheBuiltChildren)
{
    // Starts off, so the first resolution holds only the plain leaf; the flag is turned on further
    // down.
    bool present = false;
    const PreferenceNodePtr plain = leaf(QStringLiteral("plain"));
    const PreferenceTree built{group(QStringLiteral("G"), {plain, when(&present, leaf(QStringLiteral("late")))})};

    const PreferenceTree first = PreferenceResolver::resolve(built);
    const PreferenceTree second = PreferenceResolver::resolve(built);
    ASSERT_EQ(first.size(), 1u);
    // Each resolution makes its groups afresh with an id of their own, so two results from the
    // same built tree can be told apart.
    EXPECT_NE(first[0]->id, second[0]->id);
    EXPECT_NE(first[0], built[0]);
    EXPECT_EQ(first[0]->children[0], plain); // plain nodes are shared
    EXPECT_EQ(first[0]->symbolName, built[0]->symbolName);
    EXPECT_EQ(built[0]->children.size(), 2u); // the built tree is left as it was

    // A resolved group resolved again asks its getters again.
    present = true;
    // The first result shows only G[plain], yet resolving it again brings in the late leaf. The
    // copy therefore works from the built children it remembers, not from its own shortened list.
    EXPECT_EQ(shape(PreferenceResolver::resolve(first)), QStringLiteral("G[plain late]"));
    EXPECT_EQ(shape(PreferenceResolver::resolve(*first[0]->originalChildren)), QStringLiteral("plain late"));
}

TEST(PreferenceResolver, AGetterYieldingAnotherConditionalIsDropped)
{
    bool present = true;
    // A getter's answer is resolved one step only. Both flags are on and x is still left out,
    // while its neighbour y stays.
    const PreferenceTree built{when(&present, when(&present, leaf(QStringLiteral("x")))), leaf(QStringLiteral("y"))};
    EXPECT_EQ(shape(PreferenceResolver::resolve(built)), QStringLiteral("y"));
    EXPECT_TRUE(PreferenceResolver::resolve({}).empty());
}

} // namespace PreferenceResolverTesting
