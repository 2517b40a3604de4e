// This device's name: the host's first label when unset, cut to sixty characters, never blank.
#include "TolvaCore/Nearby/Transport/PeerName.h"

#include "Support/TemporaryHome.h"

#include <gtest/gtest.h>

using namespace Tolva::Multipeer;
using VeskKitCore::Defaults;

namespace {

// Checks how this device's name is chosen, stored and made up. Reading prefers the stored name and
// falls back to the host name, saving shortens or refuses what it is given, and a random name
// joins a listed adjective to the device's model. The tests that store a name first set up a
// temporary home.
TEST(PeerNameTest, AnUnsetOrBlankNameFallsBackToTheHostsFirstLabel)
{
    TestSupport::TemporaryHome home;
    struct Case {
        std::optional<QString> stored;
        QString host;
        QString expected;
    };
    // Only a name made wholly of white space counts as blank: three spaces give way to "den", cut
    // from "den.local" at the dot, while " Attic" and a leading tab are kept untrimmed. With no
    // name and no host, "Linux" is left.
    const Case cases[] = {
        {std::nullopt, QStringLiteral("kitchen.example.org"), QStringLiteral("kitchen")},
        {std::nullopt, QStringLiteral("study"), QStringLiteral("study")},
        {std::nullopt, QString(), QStringLiteral("Linux")},
        {QStringLiteral("   "), QStringLiteral("den.local"), QStringLiteral("den")},
        {QStringLiteral(" Attic"), QStringLiteral("den.local"), QStringLiteral(" Attic")},
        {QStringLiteral("\tTab"), QStringLiteral("den.local"), QStringLiteral("\tTab")},
    };
    for (const Case& c : cases) {
        // The cases share one store, so each writes its own value, or none, before reading.
        Defaults::setString(c.stored, PeerName::key());
        EXPECT_EQ(PeerName::current(c.host), c.expected) << c.host.toStdString();
    }
}

TEST(PeerNameTest, SavingKeepsSixtyCharactersAndRefusesABlankName)
{
    TestSupport::TemporaryHome home;
    // Too long a name is cut, not refused: 75 characters go in, the call succeeds and 60 are
    // stored.
    EXPECT_TRUE(PeerName::save(QString(75, u'k')));
    EXPECT_EQ(Defaults::stringFor(PeerName::key()), QString(60, u'k'));
    EXPECT_FALSE(PeerName::save(QStringLiteral("   ")));
    EXPECT_FALSE(PeerName::save(QString()));
    // The refused saves left the earlier name in place.
    EXPECT_EQ(Defaults::stringFor(PeerName::key()), QString(60, u'k'));
}

TEST(PeerNameTest, ARandomNameIsAnAdjectiveOfTheListAndTheModel)
{
    // The count includes repeats: two adjectives stand in the list twice, so removing duplicates
    // would break these expectations.
    ASSERT_EQ(PeerName::adjectives().size(), 75);
    EXPECT_EQ(PeerName::adjectives().count(QStringLiteral("Majestic")), 2);
    EXPECT_EQ(PeerName::adjectives().count(QStringLiteral("Silent")), 2);
    for (int i = 0; i < 20; ++i) {
        const QString name = PeerName::random(QStringLiteral("Laptop"));
        ASSERT_TRUE(name.endsWith(QStringLiteral(" Laptop"))) << name.toStdString();
        // " Laptop" with its space is seven characters, so "Silent Laptop" is chopped to "Silent".
        EXPECT_TRUE(PeerName::adjectives().contains(name.chopped(7))) << name.toStdString();
    }
}

} // namespace
