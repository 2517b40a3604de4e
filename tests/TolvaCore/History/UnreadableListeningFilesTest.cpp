// A listening file that cannot be read is told: set aside, the history or the totals start again; not
// even set aside, they are no longer kept.
#include "HistoryTestSupport.h"

#include "Support/HeardNotices.h"

#include "TolvaCore/History/ListeningHistory.h"
#include "TolvaCore/History/ListeningStats.h"

#include <QCoreApplication>
#include <QDir>

#include <functional>
#include <memory>

using namespace Tolva;
using namespace HistoryTesting;

namespace {

class UnreadableListeningFilesTest : public HistoryFixture {};

// Tries both stores with a file that can be moved aside and with an obstacle that stays, and
// expects one notice of the matching kind each time.
TEST_F(UnreadableListeningFilesTest, IsToldWhetherTheFileWasSetAsideOrNot)
{
    const QString historyName = QStringLiteral("Tolva Listening History");
    const QString totalsName = QStringLiteral("Tolva Listening Stats");
    // A shared pointer to void lets one table open either type; it still destroys the object as
    // the type it was made with.
    const std::function<std::shared_ptr<void>()> history = [&] { return std::make_shared<ListeningHistory>(historyName); };
    const std::function<std::shared_ptr<void>()> totals = [&] { return std::make_shared<ListeningStats>(QTimeZone::utc(), totalsName); };
    const struct {
        const char* name;
        const QString& storeName;
        const std::function<std::shared_ptr<void>()>& open;
        bool folder; // a folder in the file's place, else a damaged file
        Notice::Kind kind;
        int setAside;
    } cases[] = {
        {"a damaged history", historyName, history, false, Notice::Kind::readFailed, 1},
        {"a folder in the history's place", historyName, history, true, Notice::Kind::writeFailed, 0},
        {"damaged totals", totalsName, totals, false, Notice::Kind::readFailed, 1},
        {"a folder in the totals' place", totalsName, totals, true, Notice::Kind::writeFailed, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = VeskKitCore::StorageManager::filePath(c.storeName);
        if (c.folder)
            ASSERT_TRUE(QDir().mkpath(path));
        else
            writeStore(c.storeName, "{ not json");
        // Listening begins before the store is opened, so a notice raised while it is being built
        // is heard too.
        TestSupport::HeardNotices heard;
        const std::shared_ptr<void> opened = c.open();
        // Runs the work pending in virtual time and then Qt's own event queue, so that a notice
        // waiting in either has arrived before the count.
        time.runPending();
        QCoreApplication::processEvents();
        // One notice in all and one of the expected kind together rule out a second notice of
        // another kind.
        EXPECT_EQ(heard.all().size(), 1u);
        EXPECT_EQ(heard.of(c.kind).size(), 1u);
        const QStringList aside = QDir(home.dataFolder()).entryList({c.storeName + QStringLiteral(".unreadable-*")}, QDir::Files);
        EXPECT_EQ(aside.size(), c.setAside);
        // Rows for the same store share a path and a home. A damaged file left here would block
        // the folder of the next row, and files left aside would spoil its count. Of these two
        // removals one fits a folder, the other a file.
        QDir(path).removeRecursively();
        QFile::remove(path);
        for (const QString& file : aside)
            QFile::remove(QDir(home.dataFolder()).filePath(file));
    }
}

} // namespace
