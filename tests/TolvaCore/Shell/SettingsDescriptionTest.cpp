// The plug-in's settings description: only its shown rows act, values must fit, names cut on a character.
#include "TolvaCore/Shell/SettingsDescription.h"

#include "Support/TemporaryHome.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <gtest/gtest.h>

namespace {

using namespace Tolva;
using NodeKind = PreferenceNode::Kind;
using VeskKitCore::Defaults;

// The key may be left out; the group, action and naming nodes of these tests have none.
PreferenceNodePtr node(NodeKind kind, const QString& title, const QString& key = {})
{
    auto made = std::make_shared<PreferenceNode>();
    made->kind = kind;
    made->title = title;
    made->key = key;
    return made;
}

// An undecorated group gets neither symbol nor icon colour, which is what keeps it from becoming a
// section.
PreferenceNodePtr group(const QString& title, std::vector<PreferenceNodePtr> children, bool decorated = true)
{
    auto made = node(NodeKind::group, title);
    made->children = std::move(children);
    if (decorated) {
        made->symbolName = QStringLiteral("gear");
        made->iconColor = QColor::fromRgbF(1, 0.5, 0);
    }
    return made;
}

// A missing section gives an empty list, since Qt's value lookups return an empty variant for an
// index or key that is not there. A test that needs rows should therefore check their number
// first.
QVariantList rows(const SettingsDescription& description, int section = 0)
{
    return description.sections().value(section).toMap().value(QStringLiteral("preferences")).toList();
}

// Keeps the tree as a member so that a test can alter it and build again; the nodes are shared, so
// a change made through the tree is also seen through the named members.
class SettingsDescriptionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        toggle = node(NodeKind::boolean, QStringLiteral("Gapless"), QStringLiteral("gapless"));
        choice = node(NodeKind::multipleChoice, QStringLiteral("Sort"), QStringLiteral("sortMode"));
        choice->optionLabels = {QStringLiteral("Title"), QStringLiteral("Artist"), QStringLiteral("Year")};
        button = node(NodeKind::action, QStringLiteral("Rebuild"));
        button->action = [this] { ++rebuilds; };
        peer = node(NodeKind::naming, VeskKitCore::localizedString(QStringLiteral("Multipeer.PeerName"), QStringLiteral("Multipeer")));
        peer->value = QStringLiteral("Desk");
        shown = node(NodeKind::value, QStringLiteral("Version"), QStringLiteral("version"));
        shown->value = QStringLiteral("7.1");
        tinted = node(NodeKind::colorOption, QStringLiteral("Tint"), QStringLiteral("tintKey"));
        // This node has an option key besides its own key, which is why a change to tintKey is
        // refused in the table of changes below.
        tinted->optionKey = QStringLiteral("tintIndex");
        tinted->colorOptions = {{QStringLiteral("Red"), Qt::red}, {QStringLiteral("Blue"), Qt::blue}};
        custom = node(NodeKind::other, QStringLiteral("Custom"), QStringLiteral("custom"));
        // Only the second top-level node is described. Appearance comes first and yields nothing;
        // within Settings, General is decorated, Plain is not, and the bare switch is no group, so
        // General is the single section.
        tree = {group(QStringLiteral("Appearance"), {node(NodeKind::boolean, QStringLiteral("Dark"), QStringLiteral("dark"))}),
                group(QStringLiteral("Settings"),
                      {group(QStringLiteral("General"), {toggle, choice, button, peer, shown, tinted, custom}),
                       group(QStringLiteral("Plain"), {node(NodeKind::boolean, QStringLiteral("Hidden"), QStringLiteral("hidden"))}, false),
                       toggle})};
    }

    // Describes the tree as it stands at the moment of the call. The prompt does not ask anyone;
    // it notes the name it was offered, so a test can see that the peer row ran.
    SettingsDescription build()
    {
        SettingsDescription::Prompts prompts;
        prompts.askForPeerName = [this](const QString& current) { askedWith = current; };
        return SettingsDescription::build(tree, prompts);
    }

    TestSupport::TemporaryHome home;
    PreferenceNodePtr toggle, choice, button, peer, shown, tinted, custom;
    PreferenceTree tree;
    int rebuilds = 0;
    QString askedWith;
};

TEST_F(SettingsDescriptionTest, OnlyDecoratedGroupsOfTheSecondNodeBecomeSections)
{
    // Both values are stored before the description is built, and the rows must then carry them.
    Defaults::setBool(true, Defaults::Key(QStringLiteral("gapless")));
    Defaults::setInteger(2, Defaults::Key(QStringLiteral("sortMode")));
    const SettingsDescription description = build();
    ASSERT_EQ(description.sections().size(), 1);
    const QVariantMap section = description.sections().first().toMap();
    EXPECT_EQ(section.value(QStringLiteral("id")), QStringLiteral("General"));
    // Half of 255 is 127.5, cut down to 127, which is 7F; rounding would give 80.
    EXPECT_EQ(section.value(QStringLiteral("iconColorHex")), QStringLiteral("#FF7F00"));
    const QVariantList list = rows(description);
    ASSERT_EQ(list.size(), 6); // the custom row is left out
    const QVariantMap first = list.at(0).toMap();
    EXPECT_EQ(first.value(QStringLiteral("type")), QStringLiteral("boolean"));
    EXPECT_EQ(first.value(QStringLiteral("value")), QVariant(true));
    const QString id = first.value(QStringLiteral("id")).toString();
    // A UUID written without braces has 32 digits and 4 hyphens, 36 characters in all, here in
    // capitals.
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id, id.toUpper());
    EXPECT_EQ(list.at(1).toMap().value(QStringLiteral("value")).toLongLong(), 2);
    EXPECT_EQ(list.at(1).toMap().value(QStringLiteral("options")).toList().size(), 3);
    EXPECT_EQ(list.at(3).toMap().value(QStringLiteral("textInput")), QVariant(true));

    // When the second node is not a group, the result is an empty description, not a failure.
    tree[1] = node(NodeKind::boolean, QStringLiteral("Not a group"));
    EXPECT_TRUE(build().sections().isEmpty());
}

TEST_F(SettingsDescriptionTest, OnlyTheRowsOfTheDescriptionLastBuiltRunTheirActions)
{
    const SettingsDescription first = build();
    // Rows keep the order of the group's children, so the button is row 2 and the peer name row 3.
    const QString buttonId = rows(first).at(2).toMap().value(QStringLiteral("id")).toString();
    const QString peerId = rows(first).at(3).toMap().value(QStringLiteral("id")).toString();
    // The lookup returns a function, and the second pair of parentheses runs it. Running the
    // button's action raises the counter; the peer row passes its current value, Desk, to the
    // prompt.
    first.action(buttonId)();
    first.action(peerId)();
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(askedWith, QStringLiteral("Desk"));

    // Erases the third child of General, the button, from the shared tree, so the next description
    // has no such row.
    tree[1]->children[0]->children.erase(tree[1]->children[0]->children.begin() + 2); // the button goes
    const SettingsDescription second = build();
    // An id from the earlier description whose row is gone gives an empty function, which tests as
    // false and must not be called. Text that is no id at all gives the same.
    EXPECT_FALSE(second.action(buttonId));
    EXPECT_FALSE(second.action(QStringLiteral("not an id")));
}

TEST_F(SettingsDescriptionTest, ThePlugInMaySetOnlyShownSwitchesAndPopUpsToFittingValues)
{
    using Type = SettingsDescription::Change::Type;
    const SettingsDescription description = build();
    // An empty type means the change is refused, and the stored number is then not read. A switch
    // takes true, false or 1 but not 2. The pop-up has three options, so 0 to 2 fit; 2.0 passes as
    // a whole number, while 2.5, 3 and -1 do not.
    const struct {
        const char* key;
        QVariant value;
        std::optional<Type> type;
        qint64 stored;
    } cases[] = {
        {"gapless", true, Type::boolean, 1},
        {"gapless", false, Type::boolean, 0},
        {"gapless", 1, Type::boolean, 1},
        {"gapless", 2, std::nullopt, 0},
        {"gapless", QStringLiteral("yes"), std::nullopt, 0},
        {"sortMode", 1, Type::integer, 1},
        {"sortMode", qint64(2), Type::integer, 2},
        {"sortMode", 2.0, Type::integer, 2},
        {"sortMode", 2.5, std::nullopt, 0},
        {"sortMode", 3, std::nullopt, 0},
        {"sortMode", -1, std::nullopt, 0},
        {"version", QStringLiteral("8.0"), std::nullopt, 0}, // shown, never set
        {"tintKey", 1, std::nullopt, 0},                     // shows another key than it sets
        {"dark", true, std::nullopt, 0},                     // never sent
        {"hidden", true, std::nullopt, 0},                   // in a section not sent
        {"custom", true, std::nullopt, 0},
        {"Peer Name", QStringLiteral("x"), std::nullopt, 0},
        {"", true, std::nullopt, 0},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.key);
        const auto change = description.acceptChange(QString::fromLatin1(testCase.key), testCase.value);
        // Ends the test on a mismatch, so that past the next check both optionals are known to
        // hold a value.
        ASSERT_EQ(change.has_value(), testCase.type.has_value());
        if (!change)
            continue;
        EXPECT_EQ(change->type, *testCase.type);
        EXPECT_EQ(change->value, testCase.stored);
    }
}

TEST(SettingsDescriptionColourTest, ComponentsAreClampedAndTruncated)
{
    // Components are held between 0 and 1, multiplied by 255 and cut down. In the second row 1.4
    // becomes FF, -0.3 becomes 00, and 0.25 gives 63.75, cut to 63 or 3F.
    const struct {
        QColor color;
        const char* expected;
    } cases[] = {
        {QColor::fromRgbF(1, 0.5, 0), "#FF7F00"},
        {QColor::fromRgbF(1.4f, -0.3f, 0.25f), "#FF003F"},
        {QColor(Qt::black), "#000000"},
        {QColor(Qt::white), "#FFFFFF"},
        {QColor::fromRgbF(0, 0, 1, 0.2f), "#0000FF"}, // alpha is ignored
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(SettingsDescription::hexString(testCase.color), QString::fromLatin1(testCase.expected));
}

TEST(SettingsDescriptionPeerNameTest, NamesAreCutToSixtyCharactersAndSixtyThreeBytesOnACharacterBoundary)
{
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one character, 18 bytes
    // Whichever limit is met first decides. Seventy letters stop at 60 characters. The accented
    // letter takes 2 bytes, so 31 make 62 and a 32nd would pass 63. Three-byte characters fit 21
    // times, exactly 63. An e with a combining accent is also 3 bytes and is kept or dropped as a
    // pair.
    const struct {
        QString answer;
        QString expected;
    } cases[] = {
        {QString(70, QLatin1Char('a')), QString(60, QLatin1Char('a'))},
        {QStringLiteral("Desk"), QStringLiteral("Desk")},
        {QString(30, QChar(0x00E9)), QString(30, QChar(0x00E9))}, // 60 bytes
        {QString(40, QChar(0x00E9)), QString(31, QChar(0x00E9))}, // 62 bytes
        {QString(25, QChar(0x97F3)), QString(21, QChar(0x97F3))}, // 63 bytes
        {family.repeated(4), family.repeated(3)},                 // 54 bytes; never half a character
        {QStringLiteral("e\u0301").repeated(40), QStringLiteral("e\u0301").repeated(21)},
        {QString(), QString()},
    };
    for (const auto& testCase : cases) {
        const QString cut = SettingsDescription::peerName(testCase.answer);
        EXPECT_EQ(cut, testCase.expected);
        // The limit counts UTF-8 bytes, not the UTF-16 units that QString's own size reports, so
        // the result is converted before it is measured.
        EXPECT_LE(cut.toUtf8().size(), SettingsDescription::peerNameByteLimit);
    }
}

} // namespace
