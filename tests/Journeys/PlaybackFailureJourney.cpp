// Focus: a song whose file went bad after it came in is told in the main window when it is played, and
// the banner's Close button puts it away.
#include "Support/Journey.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace Journeys {
namespace {

class PlaybackFailure : public Journey {
protected:
    // The file the library keeps for the song of this title.
    QString storedFile(const QString& title)
    {
        const QString stored =
            libraryValue(QStringLiteral("SELECT asset_url FROM songs WHERE title = '%1'").arg(title)).toString();
        QString path = QUrl(stored).isLocalFile() ? QUrl(stored).toLocalFile() : stored;
        if (QFileInfo(path).isRelative())
            path = program().musicFolder() + QStringLiteral("/Tolva/") + path;
        return path;
    }
};

TEST_F(PlaybackFailure, ASongThatCannotBePlayedIsToldAndTheBannerCloses)
{
    JourneyProgram& tolva = startImported();
    const QString title = QStringLiteral("Δεύτερο");
    const QString file = storedFile(title);
    ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();

    // The same name, but no longer audio: what a failing disk or a stray editor leaves.
    QFile spoiled(file);
    ASSERT_TRUE(spoiled.open(QIODevice::WriteOnly | QIODevice::Truncate));
    spoiled.write(QByteArray(4096, 'x'));
    spoiled.close();

    ASSERT_TRUE(tolva.click(Target(title).of(QStringLiteral("row")))) << texts();
    ASSERT_TRUE(tolva.keys(QStringLiteral("Return")));
    const Target told = Target(QStringLiteral("“%1” could not be played.").arg(title))
                            .of(QStringLiteral("widget"))
                            .in(QStringLiteral("main"))
                            .containing();
    const Answer banner = tolva.waitFor(told, 30'000);
    ASSERT_TRUE(banner) << banner << texts(QStringLiteral("main"));
    picture(QStringLiteral("playback-failed"));

    const Answer closed = tolva.click(Target("Close").of(QStringLiteral("widget")).in(QStringLiteral("main")));
    ASSERT_TRUE(closed) << closed;
    EXPECT_TRUE(tolva.waitGone(told));
    EXPECT_EQ(tolva.quit(), std::optional<int>(0));
}

} // namespace
} // namespace Journeys
