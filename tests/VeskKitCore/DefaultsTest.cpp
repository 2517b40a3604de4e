// Settings: missing values read empty, each write told once, every kind survives the file, mistyped ones none.
#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Defaults/DefaultsEvents.h"
#include "VeskKitCore/Defaults/DefaultsStore.h"

#include "Support/EventLoop.h"
#include "Support/TemporaryHome.h"

#include <QFile>
#include <QThread>

#include <thread>

#include <gtest/gtest.h>

using VeskKitCore::Defaults;
using VeskKitCore::DefaultsStore;

namespace {

// Tests the settings from the typed setters and getters down to the JSON text. Each fixture test
// has its own TemporaryHome, and a receiver connected to DefaultsEvents::changed collects the key
// of every write in told. Tests that need the file flush the shared stores and then reset them, so
// that the next read has to come from disk. The last tests do without the fixture and work on
// DefaultsStore::decode and encode alone.
class DefaultsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The direct connection fills told before a setter returns, so tests can read it without
        // running an event loop. With receiver as the context, the connection to the shared events
        // object ends with the fixture and can't reach into a later test.
        QObject::connect(
            &VeskKitCore::DefaultsEvents::shared(), &VeskKitCore::DefaultsEvents::changed, &receiver,
            [this](const Defaults::Key& changed) { told.push_back(changed.rawValue); }, Qt::DirectConnection);
    }

    TestSupport::TemporaryHome home;
    QObject receiver;
    std::vector<QString> told; // the keys of the writes, as told
    const Defaults::Key key{QStringLiteral("testKey")};
};

} // namespace

TEST_F(DefaultsTest, MissingValuesReadAsFalseZeroOrNone)
{
    // Booleans and integers have no way to say "absent" and read as false and 0; the other kinds
    // return an empty optional.
    EXPECT_FALSE(Defaults::boolFor(key));
    EXPECT_EQ(Defaults::integerFor(key), 0);
    EXPECT_EQ(Defaults::doubleFor(key), std::nullopt);
    EXPECT_EQ(Defaults::stringFor(key), std::nullopt);
    EXPECT_EQ(Defaults::arrayFor(key), std::nullopt);
    EXPECT_EQ(Defaults::colorFor(key), std::nullopt);
    EXPECT_TRUE(told.empty()) << "a read is told to no one";
}

// Every write, equal or not and a removal too, is told once with its key, on the writer's thread.
TEST_F(DefaultsTest, EveryWriteIsToldWithItsKey)
{
    // Hides the fixture's list of the same name, because this test also needs the thread of each
    // call. The local receiver is declared after the list, so the connection is gone before the
    // list is.
    std::vector<std::pair<QString, QThread*>> told;
    QObject receiver;
    QObject::connect(&VeskKitCore::DefaultsEvents::shared(), &VeskKitCore::DefaultsEvents::changed, &receiver,
                     [&told](const Defaults::Key& changed) { told.emplace_back(changed.rawValue, QThread::currentThread()); },
                     Qt::DirectConnection);
    const Defaults::Key other(QStringLiteral("other"));
    Defaults::setInteger(5, key);
    Defaults::setInteger(5, key);
    // Nothing was ever stored under this key, so even a removal that changes nothing has to be
    // told.
    Defaults::setString(std::nullopt, other);
    Defaults::setColor(QColor(), key); // refused, and still told: the stored value may be read again
    // Comparing the whole list fixes order and number too: the two equal writes of 5 must give two
    // entries, not one.
    const std::vector<std::pair<QString, QThread*>> expected{
        {key.rawValue, QThread::currentThread()}, {key.rawValue, QThread::currentThread()},
        {other.rawValue, QThread::currentThread()}, {key.rawValue, QThread::currentThread()}};
    EXPECT_EQ(told, expected);
}

// A follower on the main thread hears a write made on any thread a turn later, on its own thread, only for
// the keys it follows, and never once it is gone.
TEST_F(DefaultsTest, AFollowerHearsItsKeysOnItsThreadATurnLater)
{
    struct Case {
        const char* name;
        bool fromWorker;
        Defaults::Key written;
        bool followerLives;
        bool heard;
        bool everyKey = false; // the follower of every key
    } const cases[] = {
        {"main thread", false, key, true, true},
        {"worker thread", true, key, true, true},
        {"another key", true, Defaults::Key(QStringLiteral("other")), true, false},
        {"follower gone", true, key, false, false},
        {"any key followed", true, Defaults::Key(QStringLiteral("other")), true, true, true},
        {"any key, follower gone", true, Defaults::Key(QStringLiteral("other")), false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QThread*> heardOn;
        // Held by pointer, so that a case can destroy the follower between the write and the turn
        // in which it would hear of it.
        auto follower = std::make_unique<QObject>();
        const auto hear = [&heardOn](const Defaults::Key&) { heardOn.push_back(QThread::currentThread()); };
        if (c.everyKey)
            VeskKitCore::DefaultsEvents::follow(follower.get(), hear);
        else
            VeskKitCore::DefaultsEvents::follow(follower.get(), {key, Defaults::Key(QStringLiteral("third"))}, hear);
        const auto write = [&c] { Defaults::setBool(true, c.written); };
        // Joined at once, so the worker's write is over before the test checks that nothing has
        // been heard yet.
        if (c.fromWorker)
            std::thread(write).join();
        else
            write();
        EXPECT_TRUE(heardOn.empty()) << "not before the next turn";
        if (!c.followerLives)
            follower.reset();
        // Waiting for a call makes sense only where one is due; the silent cases rely on the fixed
        // pause below.
        if (c.heard) {
            EXPECT_TRUE(TestSupport::processEventsUntil([&] { return !heardOn.empty(); }));
        }
        // Another 20 ms of events lets an unwanted or repeated call show up. The comparison asks
        // for exactly one entry or none, so a double delivery fails as well.
        TestSupport::processEventsFor(std::chrono::milliseconds(20));
        EXPECT_EQ(heardOn, c.heard ? std::vector<QThread*>{QThread::currentThread()} : std::vector<QThread*>{});
    }
}

TEST_F(DefaultsTest, DoubleTellsZeroFromAbsent)
{
    // A stored 0.0 has to come back as a filled optional, unlike an integer, where 0 can also mean
    // that nothing is stored.
    Defaults::setDouble(0.0, key);
    EXPECT_EQ(Defaults::doubleFor(key), 0.0);
}

TEST_F(DefaultsTest, NilRemovesTheValueAndIsStillTold)
{
    Defaults::setString(QStringLiteral("x"), key);
    // The first write was told as well; clearing the list leaves only the removal to compare.
    told.clear();
    Defaults::setString(std::nullopt, key);
    EXPECT_EQ(Defaults::stringFor(key), std::nullopt);
    EXPECT_EQ(told, std::vector<QString>{key.rawValue});
}

TEST_F(DefaultsTest, ValuesOfEveryKindSurviveTheFileAndAReopen)
{
    // The 890 milliseconds are there on purpose: a date saved in whole seconds would no longer
    // compare equal.
    const QDateTime when = QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7, 890), Qt::UTC);
    Defaults::setBool(true, Defaults::Key(QStringLiteral("b")));
    // Too large for 32 bits, so a store that narrowed integers to int would fail here.
    Defaults::setInteger(1234567890123, Defaults::Key(QStringLiteral("i")));
    Defaults::setDouble(2.5, Defaults::Key(QStringLiteral("d")));
    Defaults::setString(QStringLiteral("héllo"), Defaults::Key(QStringLiteral("s")));
    Defaults::setUrl(QUrl(QStringLiteral("file:///music/a b.mp3")), Defaults::Key(QStringLiteral("u")));
    // A number next to a string checks that each element of a list keeps its own type.
    Defaults::setArray(QVariantList{1, QStringLiteral("two")}, Defaults::Key(QStringLiteral("a")));
    Defaults::setDate(when, Defaults::Key(QStringLiteral("t")));
    // The length is given because the first byte is zero and would end a C string at once. The
    // byte 0xff can't occur in UTF-8, so the data wouldn't survive being stored as plain text.
    Defaults::setData(QByteArray("\x00\x01\xff", 3), Defaults::Key(QStringLiteral("data")));
    // With an alpha of 40, a colour saved without its opacity would come back different.
    Defaults::setColor(QColor(10, 20, 30, 40), Defaults::Key(QStringLiteral("c")));
    Defaults::setDictionary({{Defaults::Key(QStringLiteral("x")), 1}, {Defaults::Key(QStringLiteral("y")), QStringLiteral("z")}},
                            Defaults::Key(QStringLiteral("dict")));

    // The flush must come before the reset: the values have to be in the file by the time the
    // getters start from it again.
    DefaultsStore::flushSharedStores();
    DefaultsStore::resetSharedStores();

    EXPECT_TRUE(Defaults::boolFor(Defaults::Key(QStringLiteral("b"))));
    EXPECT_EQ(Defaults::integerFor(Defaults::Key(QStringLiteral("i"))), 1234567890123);
    EXPECT_EQ(Defaults::doubleFor(Defaults::Key(QStringLiteral("d"))), 2.5);
    EXPECT_EQ(Defaults::stringFor(Defaults::Key(QStringLiteral("s"))), QStringLiteral("héllo"));
    EXPECT_EQ(Defaults::urlFor(Defaults::Key(QStringLiteral("u"))), QUrl(QStringLiteral("file:///music/a b.mp3")));
    EXPECT_EQ(Defaults::arrayFor(Defaults::Key(QStringLiteral("a"))), (QVariantList{1, QStringLiteral("two")}));
    EXPECT_EQ(Defaults::dateFor(Defaults::Key(QStringLiteral("t"))), when);
    EXPECT_EQ(Defaults::dataFor(Defaults::Key(QStringLiteral("data"))), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(Defaults::colorFor(Defaults::Key(QStringLiteral("c"))), QColor(10, 20, 30, 40));
    const auto dict = Defaults::dictionaryFor(Defaults::Key(QStringLiteral("dict")));
    // The optional is dereferenced below, so the test has to stop here if the dictionary is
    // missing.
    ASSERT_TRUE(dict);
    EXPECT_EQ(dict->size(), 2);
    EXPECT_EQ(dict->value(Defaults::Key(QStringLiteral("y"))).toString(), QStringLiteral("z"));
}

TEST_F(DefaultsTest, MistypedValuesReadAsNone)
{
    // One string is asked for as five other kinds. The answers are the same as for a missing key:
    // an empty optional, or 0 for the integer.
    Defaults::setString(QStringLiteral("text"), key);
    EXPECT_EQ(Defaults::dateFor(key), std::nullopt);
    EXPECT_EQ(Defaults::dataFor(key), std::nullopt);
    EXPECT_EQ(Defaults::colorFor(key), std::nullopt);
    EXPECT_EQ(Defaults::arrayFor(key), std::nullopt);
    EXPECT_EQ(Defaults::integerFor(key), 0);
}

TEST_F(DefaultsTest, AnInvalidColourKeepsTheOldValueAndIsStillTold)
{
    // A valid colour is stored first to tell a refusal from a removal: after the invalid write,
    // red must still be there.
    Defaults::setColor(QColor(Qt::red), key);
    told.clear();
    Defaults::setColor(QColor(), key);
    EXPECT_EQ(Defaults::colorFor(key), QColor(Qt::red));
    EXPECT_EQ(told, std::vector<QString>{key.rawValue});
}

TEST_F(DefaultsTest, AnUnreadableSettingsFileIsMovedAsideNotReplaced)
{
    const QString path = home.configFolder() + QStringLiteral("/settings.json");
    QDir().mkpath(home.configFolder());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The object is never closed and its key has no quotes, so the text can't be parsed as JSON at
    // all.
    file.write("{ this is not json");
    file.close();

    // Makes the next read start from the broken file that was just put in place by hand.
    DefaultsStore::resetSharedStores();
    // A file that can't be read gives the same answer as a missing value, without an error for the
    // caller.
    EXPECT_FALSE(Defaults::boolFor(key));
    const auto moved = DefaultsStore::standard().movedAsidePath();
    ASSERT_TRUE(moved);
    QFile aside(*moved);
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray("{ this is not json"));

    // The store has to be usable after the move: a new value is written, flushed and read back
    // from a new file.
    Defaults::setBool(true, key);
    DefaultsStore::flushSharedStores();
    DefaultsStore::resetSharedStores();
    EXPECT_TRUE(Defaults::boolFor(key));
}

TEST(DefaultsStoreFileTest, WhatIsReadWritesBackAsTheSameValues)
{
    // The texts mix readable tags with tags that hold something else, a list with tagged entries
    // and a number as large as 1e300. Whatever decode makes of each, writing it and reading it
    // again must give the same values.
    const char* const texts[] = {
        R"({"c": {"$color": "not a colour"}})",
        R"({"t": {"$date": "yesterday"}})",
        R"({"t": {"$date": 5}})",
        R"({"t": {"$date": "9999-12-31T23:00:00-05:00"}})",
        R"({"u": {"$url": "http://[::1"}})",
        R"({"list": [{"$color": ""}, {"$data": "AAE="}], "n": 1e300})",
        R"({"ok": {"$color": "#80ff8800"}, "when": {"$date": "2020-01-01T00:00:00+05:00"}})",
    };
    for (const char* text : texts) {
        const auto values = DefaultsStore::decode(QByteArray(text));
        // One unreadable tagged value must not make the whole text fail, so decode has to return a
        // map for each of these.
        ASSERT_TRUE(values) << text;
        // The late date shows why this can go wrong: 23:00 on 9999-12-31 at -05:00 is 04:00 UTC on
        // the first day of the year 10000, and a five-digit year doesn't fit the usual ISO form.
        const auto reread = DefaultsStore::decode(DefaultsStore::encode(*values));
        ASSERT_TRUE(reread) << text;
        EXPECT_EQ(*reread, *values) << text;
    }
}

TEST(DefaultsStoreFileTest, TaggedObjectsWithoutAValueOfTheirKindStayPlainDictionaries)
{
    struct Case {
        const char* text;
        QVariant value;
    };
    // The expected map still has the $color key and its text, so a value that can't be understood
    // is kept rather than dropped.
    const QVariantMap unreadableColour{{QStringLiteral("$color"), QStringLiteral("not a colour")}};
    // Colour text puts alpha first, while QColor takes it last: in #0a141e28, 0a is alpha 10, then
    // 14, 1e and 28 are red 20, green 30 and blue 40. The date 05:00 at +05:00 is midnight UTC.
    const Case cases[] = {
        {R"({"v": {"$color": "not a colour"}})", unreadableColour},
        {R"({"v": {"$date": 5}})", QVariantMap{{QStringLiteral("$date"), 5}}},
        {R"({"v": {"$color": "#0a141e28"}})", QColor(20, 30, 40, 10)},
        {R"({"v": {"$date": "2020-01-01T05:00:00+05:00"}})", QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC)},
    };
    for (const Case& c : cases) {
        const auto values = DefaultsStore::decode(QByteArray(c.text));
        ASSERT_TRUE(values) << c.text;
        EXPECT_EQ(values->value(QStringLiteral("v")), c.value) << c.text;
    }
}
