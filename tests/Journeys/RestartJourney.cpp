// Focus: quit and start again: the window keeps its size and place, the sidebar the section left, the
// player the song and the position it was paused at. A first start opens on Artists.
#include "Support/Journey.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cstdlib>

namespace Journeys {
namespace {

class Restart : public Journey {
protected:
    static QJsonArray mainGeometry(JourneyProgram& tolva)
    {
        const Answer windows = tolva.windows();
        for (const QJsonValue& window : windows.value.value(QStringLiteral("windows")).toArray())
            if (window.toObject().value(QStringLiteral("main")).toBool())
                return window.toObject().value(QStringLiteral("geometry")).toArray();
        return {};
    }

    // The player bar's elapsed time ("0:03"), the first time text the window shows.
    static QString elapsed(JourneyProgram& tolva)
    {
        static const QRegularExpression time(QStringLiteral(R"(^\d+:\d\d$)"));
        for (const QString& text : tolva.texts())
            if (time.match(text).hasMatch())
                return text;
        return {};
    }

    static int seconds(const QString& time)
    {
        const QStringList parts = time.split(QLatin1Char(':'));
        return parts.size() == 2 ? parts[0].toInt() * 60 + parts[1].toInt() : -1;
    }
};

TEST_F(Restart, TheWindowTheSectionAndThePlaybackPositionAreKept)
{
    JourneyProgram& tolva = start({music()});
    const Answer artists = tolva.waitFor(Target("Artists").of(QStringLiteral("row")));
    ASSERT_TRUE(artists) << artists;
    EXPECT_TRUE(artists.value.value(QStringLiteral("checked")).toBool()) << "a first start opens on Artists";

    ASSERT_TRUE(tolva.resize(1000, 640));
    tolva.pause(500);
    const QJsonArray frame = mainGeometry(tolva);
    ASSERT_EQ(frame.size(), 4);

    ASSERT_TRUE(tolva.click(Target("Songs").of(QStringLiteral("row"))));
    ASSERT_TRUE(tolva.waitFor(Target("Πρώτο").of(QStringLiteral("row")), 60'000));
    ASSERT_TRUE(tolva.doubleClick(Target("Πρώτο").of(QStringLiteral("row"))));
    tolva.pause(3'000);
    const Answer pause = tolva.menu({QStringLiteral("Playback"), QStringLiteral("Pause")});
    ASSERT_TRUE(pause) << pause << tolva.texts(QStringLiteral("popup")).join(QStringLiteral(" | ")).toStdString();
    tolva.pause(500);
    const QString paused = elapsed(tolva);
    ASSERT_FALSE(paused.isEmpty()) << tolva.texts().join(QStringLiteral(" | ")).toStdString();
    ASSERT_NE(paused, QStringLiteral("0:00")) << "the song played for a while";
    ASSERT_TRUE(tolva.click(Target("Albums").of(QStringLiteral("row"))));
    tolva.pause(500);
    ASSERT_EQ(tolva.quit(), std::optional<int>(0));

    JourneyProgram& again = start();
    const Answer albums = again.waitFor(Target("Albums").of(QStringLiteral("row")));
    ASSERT_TRUE(albums) << albums;
    again.pause(1'000);
    picture(QStringLiteral("restarted"));
    EXPECT_TRUE(again.find(Target("Albums").of(QStringLiteral("row"))).value.value(QStringLiteral("checked")).toBool())
        << "the section left at the quit";
    // The size is kept exactly; the place within the frame the window system adds.
    const QJsonArray restored = mainGeometry(again);
    ASSERT_EQ(restored.size(), 4);
    EXPECT_EQ(restored[2], frame[2]);
    EXPECT_EQ(restored[3], frame[3]);
    EXPECT_LE(std::abs(restored[1].toInt() - frame[1].toInt()), 40) << QJsonDocument(restored).toJson().toStdString();
    EXPECT_TRUE(again.find(Target("Πρώτο").containing()));
    // Where it was paused, give or take the second the label rounds to.
    const QString resumed = elapsed(again);
    EXPECT_NE(resumed, QStringLiteral("0:00")) << again.texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_LE(std::abs(seconds(resumed) - seconds(paused)), 1) << resumed.toStdString() << " was " << paused.toStdString();
}

} // namespace
} // namespace Journeys
