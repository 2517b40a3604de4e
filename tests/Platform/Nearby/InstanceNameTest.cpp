// A device's advertised name cut to what a label holds, never in the middle of a character the user sees.
#include "Platform/Nearby/InstanceName.h"

#include <gtest/gtest.h>

using namespace Tolva::Nearby;

namespace {

// Checks that names are shortened by their UTF-8 size but only between characters as a reader sees
// them, so the result can be shorter than the bound. The second test does the same for the helpers
// that count characters and bytes.
TEST(InstanceNameTest, NamesAreCutToWhatALabelHoldsWithoutSplittingACharacter)
{
    const QString eAcute = QString::fromUtf8("\xC3\xA9");              // 2 bytes
    const QString eCombining = QString::fromUtf8("e\xCC\x81");         // 3 bytes, one character
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xB3\xF0\x9F\x87\xB4"); // 8 bytes, one character
    struct Case {
        QString name;
        QString expected;
    };
    // Seven flags take 56 bytes and an eighth would make 64, so it is left out whole. Likewise 62
    // letters and an é would make 64, and the é goes.
    const Case cases[] = {
        {QString(70, u'a'), QString(62, u'a')},
        {QStringLiteral("Kitchen"), QStringLiteral("Kitchen")},
        {eAcute.repeated(40), eAcute.repeated(31)},
        {eCombining.repeated(40), eCombining.repeated(21)},
        {flag.repeated(10), flag.repeated(7)},
        {QString(62, u'a') + eAcute, QString(62, u'a')},
        {QString(61, u'a') + flag, QString(61, u'a')},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        const QString cut = instanceName(c.name);
        EXPECT_EQ(cut, c.expected) << c.name.toStdString();
        EXPECT_LE(cut.toUtf8().size(), maximumInstanceNameBytes);
    }
}

TEST(InstanceNameTest, CharactersAreCountedAsTheUserSeesThem)
{
    const QString eCombining = QString::fromUtf8("e\xCC\x81");
    EXPECT_EQ(firstCharacters(eCombining.repeated(5), 3), eCombining.repeated(3));
    // One character takes 3 bytes and two take 6, so 4 bytes hold one. With 2 bytes the result is
    // empty, not a bare e without its accent.
    EXPECT_EQ(cutToUtf8Bytes(eCombining.repeated(5), 4), eCombining);
    EXPECT_EQ(cutToUtf8Bytes(eCombining, 2), QString());
}

} // namespace
