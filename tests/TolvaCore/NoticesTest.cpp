// A notice posted with its text key carries the table's sentence, its placeholders filled, and its detail.
#include "Support/EventLoop.h"
#include "Support/HeardNotices.h"

#include "TolvaCore/Foundation/Notices.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Tolva;

namespace {

struct KeyedCase {
    const char* name;
    // Kept as a function so that the notice is posted only once a listener for that case exists.
    std::function<void()> post;
    Notice expected;
};

QString english(const char* key)
{
    // The expected text comes from the same table as the posted one, so a missing key would match
    // itself; the check for asterisks at the end of the test catches that.
    return VeskKitCore::localizedString(key, "Localizable");
}

TEST(Notices, APostWithAKeyCarriesItsTextFilledAndItsDetail)
{
    const std::vector<KeyedCase> cases = {
        {"plain",
         [] { Notices::post(Notice::Kind::writeFailed, "Notices.WriteFailed", QStringLiteral("/a/b: disk full")); },
         {Notice::Kind::writeFailed, english("Notices.WriteFailed"), QStringLiteral("/a/b: disk full")}},
        {"without detail",
         [] { Notices::post(Notice::Kind::readFailed, "Notices.QueueUnreadable"); },
         {Notice::Kind::readFailed, english("Notices.QueueUnreadable"), {}}},
        // An argument that looks like a placeholder stays as written.
        {"one argument",
         [] { Notices::post(Notice::Kind::requestRefused, "Notices.DropRefused", {QStringLiteral("ftp://x/%1")}, {}); },
         {Notice::Kind::requestRefused, english("Notices.DropRefused").arg(QStringLiteral("ftp://x/%1")), {}}},
        {"two arguments in order",
         [] {
             // Both arguments are filled in together, "Done" into the first placeholder and "3"
             // into the second, so swapping them would change the sentence.
             Notices::post(Notice::Kind::syncReport, "Notices.Repeated", {QStringLiteral("Done"), QStringLiteral("3")},
                           QStringLiteral("d"));
         },
         {Notice::Kind::syncReport, english("Notices.Repeated").arg(QStringLiteral("Done"), QStringLiteral("3")),
          QStringLiteral("d")}},
    };
    for (const KeyedCase& keyed : cases) {
        SCOPED_TRACE(keyed.name);
        // Made before the post so that it hears it, and anew for each case so that the count
        // starts from nothing.
        const TestSupport::HeardNotices heard;
        keyed.post();
        // The notice may arrive through the event loop, so events are processed until it is there;
        // only then can front be read.
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !heard.all().empty(); }));
        // One post has to give exactly one notice.
        ASSERT_EQ(heard.all().size(), 1u);
        EXPECT_EQ(heard.all().front(), keyed.expected);
        // The table's text, not its key marked as missing.
        EXPECT_FALSE(heard.all().front().text.contains(QLatin1String("**")));
    }
}

} // namespace
