// Focus: a user turns watch sync on from the File menu, chooses the whole library for the watch, and a
// watch program started beside Tolva then holds every song in its own folder.
#include "Support/ChildProcess.h"
#include "Support/Journey.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>

namespace Journeys {
namespace {

class WatchSync : public Journey {
protected:
    QStringList watchAudio() const
    {
        return QDir(home() + QStringLiteral("/Watch/Audio")).entryList(QDir::Files);
    }
    // Waits, at most a minute, until the watch holds `count` audio files.
    bool watchHolds(qsizetype count) const
    {
        QElapsedTimer waited;
        waited.start();
        while (watchAudio().size() != count && waited.elapsed() < 60'000)
            QThread::msleep(100);
        return watchAudio().size() == count;
    }
};

TEST_F(WatchSync, TheWholeLibraryGoesToTheWatchChosenInTheWindow)
{
    JourneyProgram& tolva = startImported();
    const qsizetype songs = libraryValue(QStringLiteral("SELECT count(*) FROM songs")).toLongLong();
    ASSERT_GT(songs, 0);
    ASSERT_TRUE(tolva.menu({QStringLiteral("File"), QStringLiteral("Sync Music to Watch")}));
    ASSERT_TRUE(tolva.menu({QStringLiteral("File"), QStringLiteral("Choose Music for Watch…")}));
    ASSERT_TRUE(tolva.waitFor(Target("Whole Library").of(QStringLiteral("widget")))) << texts();
    ASSERT_TRUE(tolva.click(Target("Whole Library").of(QStringLiteral("widget"))));
    ASSERT_TRUE(tolva.click(Target("Save").of(QStringLiteral("widget")))) << texts();

    TestSupport::RunningProgram watch(QStringLiteral(TOLVA_WATCH_PROGRAM),
                                      {QStringLiteral("--storage"), home() + QStringLiteral("/Watch"),
                                       QStringLiteral("--socket-folder"), home() + QStringLiteral("/run/tolva-watch")});
    ASSERT_TRUE(watchHolds(songs)) << watchAudio().join(QLatin1Char(' ')).toStdString() << " of " << songs;
    // Lossless songs arrive as AAC.
    EXPECT_FALSE(watchAudio().filter(QStringLiteral(".m4a")).isEmpty());
    ASSERT_EQ(tolva.quit(), std::optional<int>(0));
}

} // namespace
} // namespace Journeys
