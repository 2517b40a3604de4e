// Get Info requests: only text identifiers count, at most ten thousand, looked up off the GUI thread.
#include "Tolva/Editor/GetInfoScene.h"

#include "TolvaCore/SmallLibraryFixture.h"
#include "Support/EventLoop.h"
#include "TolvaModel/Entities/Song.h"

#include <QThread>

#include <optional>

#include <gtest/gtest.h>

namespace GetInfoRequestTests {

using namespace Tolva;

// The filter goes by the type of each entry, and the cap keeps entries from the front of the list.
// Neither check needs a library, so the filter is called directly.
TEST(GetInfoRequest, OnlyTextIdentifiersCountAndAtMostTenThousand)
{
    // QVariant could turn 7 and 2.5 into text, so this list tells a check of the type from a mere
    // conversion. The inner list is not flattened either: of the six entries just "a" and "b" come
    // through, in their order.
    QVariantList mixed{QStringLiteral("a"), 7, QVariant(), QStringLiteral("b"), QVariantList{QStringLiteral("c")}, 2.5};
    EXPECT_EQ(requestedSongIdentifiers({{QStringLiteral("songIdentifiers"), mixed}}), (std::vector<QString>{"a", "b"}));
    QStringList many;
    // Fifty more than the cap, numbered in order, so the last one kept shows which end was cut:
    // "9999" means that entries 0 to 9999 stayed and 10000 to 10049 fell away.
    for (int index = 0; index < 10'050; ++index)
        many << QString::number(index);
    const auto capped = requestedSongIdentifiers({{QStringLiteral("songIdentifiers"), many}});
    ASSERT_EQ(capped.size(), 10'000u);
    EXPECT_EQ(capped.back(), QStringLiteral("9999"));
}

TEST(GetInfoRequest, CarriedSongsOpenAtOnceIdentifiersAreLookedUpInTheBackground)
{
    const SongPtr song = std::make_shared<Song>(Song::Parameters{.title = QStringLiteral("One")});
    int backgroundWork = 0;
    // Stands in for the application's background runner. The work runs on a real second thread,
    // but the call waits for it, so the counter and the look-up are both finished when this
    // returns. What is handed back to the GUI thread may still be queued.
    const auto background = [&](std::function<void()> work) {
        ++backgroundWork;
        QThread* thread = QThread::create(std::move(work));
        thread->start();
        thread->wait();
        delete thread;
    };
    std::vector<QVariantMap> opened;
    requestGetInfo({{QStringLiteral("songs"), QVariantList{QVariant::fromValue(song)}}}, {}, background,
                   [&](const QVariantMap& userInfo) { opened.push_back(userInfo); });
    // No events are processed before this check, so the window must have been opened inside the
    // call itself.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(backgroundWork, 0);

    // Without a library nothing is found, and nothing opens.
    requestGetInfo({{QStringLiteral("songIdentifiers"), QStringList{QStringLiteral("file:///a.flac")}}}, {}, background,
                   [&](const QVariantMap& userInfo) { opened.push_back(userInfo); });
    // Nothing is expected to arrive, so there is no condition to wait for. The fixed 50 ms gives a
    // queued answer the chance to turn up and spoil the count below.
    TestSupport::processEventsFor(std::chrono::milliseconds(50));
    EXPECT_EQ(backgroundWork, 1);
    EXPECT_EQ(opened.size(), 1u);
    requestGetInfo({{QStringLiteral("songIdentifiers"), QVariantList{42}}}, {}, background, [&](const QVariantMap&) {});
    EXPECT_EQ(backgroundWork, 1); // no text identifier: no look-up at all

    // The window itself is made only for a request that carries its songs.
    EXPECT_EQ(makeGetInfoWindow({{QStringLiteral("songIdentifiers"), QStringList{QStringLiteral("file:///a.flac")}}}, {}, nullptr, nullptr), nullptr);
}

class GetInfoLibraryRequest : public LibraryTesting::SmallLibraryFixture {};

TEST_F(GetInfoLibraryRequest, IdentifiersBecomeTheLibrarysSongsUnknownAndNonTextOnesLeftOut)
{
    std::optional<QVariantMap> opened;
    // Four entries are asked for: two known songs, a number and an identifier that the library
    // does not hold.
    requestGetInfo({{QStringLiteral("songIdentifiers"), QVariantList{QStringLiteral("wall"), 7, QStringLiteral("nowhere"), QStringLiteral("joga")}}},
                   library, {}, [&](const QVariantMap& userInfo) { opened = userInfo; });
    ASSERT_TRUE(TestSupport::processEventsUntil([&] {
        time.runPending(); // the answer comes back through the fixture's virtual main queue
        return opened.has_value();
    }));
    QStringList titles;
    for (const QVariant& value : opened->value(QStringLiteral("songs")).toList())
        titles << value.value<SongPtr>()->title().value_or(QString());
    // The songs come in the order of the request, not in one of the library's own.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("The Wall"), QStringLiteral("J\u00f3ga")}));
    // The identifiers handed on are cut down to the songs found, so both lists match entry by
    // entry.
    EXPECT_EQ(opened->value(QStringLiteral("songIdentifiers")).toStringList(), (QStringList{QStringLiteral("wall"), QStringLiteral("joga")}));
}

} // namespace
