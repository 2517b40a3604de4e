// Logging: each component writes to its own category, levels gate what reaches the sink, rules switch debug on.
#include "VeskKitCore/Logging/LogCategories.h"
#include "VeskKitCore/Logging/Logging.h"

#include "Support/VirtualTime.h"

#include <gtest/gtest.h>

#include <mutex>
#include <utility>
#include <thread>
#include <vector>

using namespace VeskKitCore;

namespace {

namespace Player {
// Adds nothing of its own, so it shows the defaults of Logging. With no name set, its lines are
// labelled "Probe", without the surrounding namespace.
class Probe : public Logging {};
} // namespace Player

class LoggingTest : public ::testing::Test {
protected:
    // Routes the shared logger's lines into this fixture. Tests about Qt's own output leave it
    // uncalled, because they need the logger to have no sink.
    void install()
    {
        DLogger::shared().setSink([this](const QString& line) {
            std::lock_guard lock(mutex);
            lines.append(line);
        });
    }
    // The logger outlives each fixture while the sink holds `this`, so the sink has to go before
    // the fixture does. An empty function also puts back the state the tests without a sink start
    // from.
    void TearDown() override { DLogger::shared().setSink({}); }

    // Hands out a copy made under the lock, so a caller can walk the result without holding the
    // mutex.
    QStringList captured()
    {
        std::lock_guard lock(mutex);
        return lines;
    }

    // Guards `lines`: the sink may be called from several threads at once, as in the last test of
    // this fixture.
    std::mutex mutex;
    QStringList lines;
};

} // namespace

TEST_F(LoggingTest, RawValuesRoundTripAndMatchExactly)
{
    for (LoggingLevel level : {LoggingLevel::off, LoggingLevel::medium, LoggingLevel::all})
        EXPECT_EQ(loggingLevelFromRawValue(rawValue(level)), level);
    for (LogType type : {LogType::debug, LogType::info, LogType::warning, LogType::error})
        EXPECT_EQ(logTypeFromRawValue(rawValue(type)), type);
    EXPECT_EQ(rawValue(LoggingLevel::medium), QStringLiteral("medium"));
    EXPECT_EQ(rawValue(LogType::warning), QStringLiteral("warning"));
    // Parsing is exact: a capital letter, a leading space or an unknown word gives nullopt, not a
    // nearby or default level.
    for (const char* raw : {"Medium", "ALL", " off", "", "verbose"})
        EXPECT_EQ(loggingLevelFromRawValue(QString::fromLatin1(raw)), std::nullopt) << raw;
    for (const char* raw : {"Debug", "warn", "error "})
        EXPECT_EQ(logTypeFromRawValue(QString::fromLatin1(raw)), std::nullopt) << raw;
}

TEST_F(LoggingTest, EachObjectKeepsItsOwnLevelAndName)
{
    // Two objects of one class, so that a level or name kept per class or globally would show up
    // in `second`.
    Player::Probe first;
    Player::Probe second;
    EXPECT_EQ(first.loggingLevel(), LoggingLevel::medium);
    EXPECT_EQ(first.loggingName(), std::nullopt);
    first.setLoggingLevel(LoggingLevel::all);
    first.setLoggingName(QStringLiteral("Queue"));
    EXPECT_EQ(first.loggingLevel(), LoggingLevel::all);
    EXPECT_EQ(second.loggingLevel(), LoggingLevel::medium);
    EXPECT_EQ(second.loggingName(), std::nullopt);
    first.setLoggingName(std::nullopt);
    EXPECT_EQ(first.loggingName(), std::nullopt);
}

namespace {

// Owns copies of what Qt passes to the handler, since the context's category is a bare pointer
// that need not outlive the call.
struct QtLine {
    QtMsgType type;
    QString category;
    QString message;
};

// Everything Qt's logging writes while it lives.
class QtLines {
public:
    // Qt takes a plain function pointer here, which can carry no object. That is why the handler
    // is static and the captured lines live in statics, not in members.
    QtLines() { previous_ = qInstallMessageHandler(&QtLines::handle); }
    ~QtLines()
    {
        qInstallMessageHandler(previous_);
        // Filter rules are global to the process. Clearing them keeps a rule set in one test from
        // switching lines on in the next.
        QLoggingCategory::setFilterRules({});
    }
    // Returns the lines and empties the store in one locked step, so a second call sees only what
    // was written since the first. Lines nobody takes stay in the static store, even past this
    // object's life.
    static std::vector<QtLine> take()
    {
        std::lock_guard lock(mutex());
        return std::exchange(lines(), {});
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        std::lock_guard lock(mutex());
        lines().push_back({type, QString::fromLatin1(context.category), message});
    }
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<QtLine>& lines()
    {
        static std::vector<QtLine> l;
        return l;
    }
    QtMessageHandler previous_ = nullptr;
};

} // namespace

TEST_F(LoggingTest, WithoutASinkWarningsAndErrorsGoToTheComponentsCategory)
{
    QtLines qt;
    Player::Probe probe;
    probe.setLoggingCategory(Log::library());
    for (LogType type : {LogType::debug, LogType::info, LogType::warning, LogType::error})
        probe.log(QStringLiteral("message"), type);
    auto lines = QtLines::take();
    // Four messages go in at the default level and two come out, in the order logged: warning as
    // QtWarningMsg, error as QtCriticalMsg. The assertion stops the test before the indexing below
    // could run past the end.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].type, QtWarningMsg);
    EXPECT_EQ(lines[1].type, QtCriticalMsg);
    for (const QtLine& line : lines) {
        EXPECT_EQ(line.category, QStringLiteral("tolva.library"));
        EXPECT_TRUE(line.message.contains(QStringLiteral("message")));
    }

    // A component without a category of its own writes to the kit's.
    Player::Probe plain;
    plain.log(QStringLiteral("plain"), LogType::warning);
    lines = QtLines::take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].category, QStringLiteral("tolva.kit"));
}

TEST_F(LoggingTest, LoggingRulesSwitchDebugLinesOnAndLevelOffSilences)
{
    QtLines qt;
    // The rule names one category and one type, so the same debug call through the import category
    // must still produce nothing.
    QLoggingCategory::setFilterRules(QStringLiteral("tolva.library.debug=true"));
    Player::Probe probe;
    probe.setLoggingCategory(Log::library());
    // The probe is still at level medium, which keeps debug lines from a sink. Without a sink the
    // category's rule decides, and the line gets through.
    probe.log(QStringLiteral("switched on"), LogType::debug);
    Player::Probe other;
    other.setLoggingCategory(Log::import());
    other.log(QStringLiteral("still off"), LogType::debug);
    auto lines = QtLines::take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].type, QtDebugMsg);
    EXPECT_TRUE(lines[0].message.contains(QStringLiteral("switched on")));

    // An error passes Qt's filter by default, so an empty result shows that level off stops the
    // line whatever the rules say.
    probe.setLoggingLevel(LoggingLevel::off);
    probe.log(QStringLiteral("never"), LogType::error);
    EXPECT_TRUE(QtLines::take().empty());
}

TEST_F(LoggingTest, TheLevelGatesWhichTypesReachTheSink)
{
    install();
    const struct {
        LoggingLevel level;
        QStringList types;
    } cases[] = {
        {LoggingLevel::off, {}},
        {LoggingLevel::medium, {"warning", "error"}},
        {LoggingLevel::all, {"debug", "info", "warning", "error"}},
    };
    for (const auto& c : cases) {
        // Each case counts from an empty list. Without this, the last case would also see the two
        // lines of the medium case.
        lines.clear();
        Player::Probe probe;
        probe.setLoggingLevel(c.level);
        for (LogType type : {LogType::debug, LogType::info, LogType::warning, LogType::error})
            probe.log(QStringLiteral("m"), type);
        QStringList types;
        // Field 2 between spaces is the type with its colon: "09:05:07.042 [Probe] error: text"
        // gives "error:", and chopping one character leaves "error".
        for (const QString& line : captured())
            types.append(line.section(QLatin1Char(' '), 2, 2).chopped(1));
        EXPECT_EQ(types, c.types) << rawValue(c.level).toStdString();
    }
}

TEST_F(LoggingTest, LinesCarryTimeNameTypeAndMessage)
{
    TestSupport::VirtualTime time;
    // Single-digit parts and 42 milliseconds show the padding: the expected text is 09:05:07.042,
    // two digits for each clock part and three for the milliseconds.
    time.setNow(QDateTime(QDate(2026, 3, 1), QTime(9, 5, 7, 42), Qt::LocalTime));
    install();
    Player::Probe probe;
    probe.log(QStringLiteral("Queue restored"), LogType::error);
    probe.setLoggingName(QStringLiteral("PlayQueue"));
    probe.log(QStringLiteral("Saved: 3 songs"), LogType::warning);
    // Calls the logger directly, so name and level come as arguments and no component is involved.
    // Level all is needed for the debug line to pass.
    DLogger::shared().log(QStringLiteral("Reader"), LoggingLevel::all, QStringLiteral("plain"), LogType::debug);
    EXPECT_EQ(captured(), (QStringList{"09:05:07.042 [Probe] error: Queue restored",
                                       "09:05:07.042 [PlayQueue] warning: Saved: 3 songs",
                                       "09:05:07.042 [Reader] debug: plain"}));
}

TEST_F(LoggingTest, LoggingFromManyThreadsLosesNoLine)
{
    install();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            // Each thread has a probe of its own; what the threads share is the logger and the
            // sink behind it.
            Player::Probe probe;
            // Odd t gets level all, even t medium, which drops info lines. Four threads times 100
            // lines gives the 400 expected below.
            probe.setLoggingLevel(t % 2 ? LoggingLevel::all : LoggingLevel::medium);
            for (int i = 0; i < 100; ++i)
                probe.log(QStringLiteral("line"), LogType::info);
        });
    // All threads must have finished before the count is read, and destroying a std::thread that
    // was not joined would end the process.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(captured().size(), 400) << "only the four threads at level all write info lines";
}
