// Focus: Get Info, a new title typed and saved: the file takes the tag, and the library keeps the dates the
// song came in, through the save and through the next start's read of the changed file.
#include "Support/Journey.h"

#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace Journeys {
namespace {

class EditTags : public Journey {
protected:
    // The title tag the file now holds, as a tool apart from the program reads it.
    static QString fileTitle(const QString& path)
    {
        QProcess probe;
        probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                                 QStringLiteral("format_tags=title"), QStringLiteral("-of"),
                                                 QStringLiteral("default=nw=1:nk=1"), path});
        probe.waitForFinished(30'000);
        return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
    }

    std::vector<QVariant> song(const QString& title)
    {
        const auto rows = libraryRows(
            QStringLiteral("SELECT date_added, date_imported, filename, asset_url FROM songs WHERE title = '%1'").arg(title));
        return rows.empty() ? std::vector<QVariant>{} : rows.front();
    }

    // Waits (the program runs on) until the launch's one pass that dates songs by their files is done.
    bool waitForDatesFromFiles(JourneyProgram& tolva)
    {
        for (int waited = 0; waited < 60'000; waited += 250) {
            if (!libraryRows(QStringLiteral("SELECT value FROM schema_meta WHERE key = 'recently_added_date_backfill_v2'")).empty())
                return true;
            tolva.pause(250);
        }
        return false;
    }

    // Waits (the program runs on) until the library holds a song of that title.
    bool waitForSong(JourneyProgram& tolva, const QString& title)
    {
        for (int waited = 0; waited < 60'000; waited += 250) {
            if (!song(title).empty())
                return true;
            tolva.pause(250);
        }
        return false;
    }
};

TEST_F(EditTags, ASavedTitleChangesTheFileAndKeepsTheDatesTheSongCameIn)
{
    JourneyProgram& tolva = start({copyOfMusic()});
    ASSERT_TRUE(tolva.click(Target("Songs").of(QStringLiteral("row"))));
    ASSERT_TRUE(tolva.waitFor(Target("Πρώτο").of(QStringLiteral("row")), 60'000)) << tolva.texts().join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(waitForSong(tolva, QStringLiteral("Πρώτο")));
    // A new library's first launch dates its songs by their files once the import is over: the dates
    // kept are those it leaves.
    ASSERT_TRUE(waitForDatesFromFiles(tolva));
    const std::vector<QVariant> before = song(QStringLiteral("Πρώτο"));
    ASSERT_EQ(before.size(), 4u);
    // The file the library holds: its name under the library folder, else its own address.
    QString file = tolva.musicFolder() + QLatin1Char('/') + before[2].toString();
    if (!QFileInfo::exists(file))
        file = QUrl(before[3].toString()).toLocalFile();
    ASSERT_EQ(fileTitle(file), QStringLiteral("Πρώτο")) << file.toStdString();
    // Time passes between the import and the edit, so a date taken from the edit shows.
    tolva.pause(1'500);

    ASSERT_TRUE(tolva.click(Target("Πρώτο").of(QStringLiteral("row"))));
    const Answer edit = tolva.menu({QStringLiteral("Song"), QStringLiteral("Edit")});
    ASSERT_TRUE(edit) << edit << tolva.texts(QStringLiteral("popup")).join(QStringLiteral(" | ")).toStdString();
    const QString window = QStringLiteral("Πρώτο Info[*]");
    ASSERT_TRUE(tolva.waitFor(Target("Πρώτο").of(QStringLiteral("widget")).in(window))) << tolva.windows();
    ASSERT_TRUE(tolva.click(Target("Πρώτο").of(QStringLiteral("widget")).in(window)));
    ASSERT_TRUE(tolva.keys(QStringLiteral("Ctrl+A")));
    ASSERT_TRUE(tolva.type(QStringLiteral("Edited First")));
    picture(QStringLiteral("edited"), window);
    ASSERT_TRUE(tolva.keys(QStringLiteral("Ctrl+S")));

    ASSERT_TRUE(waitForSong(tolva, QStringLiteral("Edited First"))) << tolva.texts(window).join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(fileTitle(file), QStringLiteral("Edited First"));
    tolva.pause(2'000);
    const std::vector<QVariant> saved = song(QStringLiteral("Edited First"));
    ASSERT_EQ(saved.size(), 4u);
    EXPECT_EQ(saved[0], before[0]) << "Date Added after the save";
    EXPECT_EQ(saved[1], before[1]) << "Date Imported after the save";

    // The next start finds the file changed since it was read, and reads it again.
    ASSERT_EQ(tolva.quit(), std::optional<int>(0));
    JourneyProgram& again = start();
    ASSERT_TRUE(again.click(Target("Songs").of(QStringLiteral("row"))));
    ASSERT_TRUE(again.waitFor(Target("Edited First").of(QStringLiteral("row"))));
    again.pause(3'000);
    const std::vector<QVariant> reread = song(QStringLiteral("Edited First"));
    ASSERT_EQ(reread.size(), 4u);
    EXPECT_EQ(reread[0], before[0]) << "Date Added after a re-read";
    EXPECT_EQ(reread[1], before[1]) << "Date Imported after a re-read";
}

// The key command, as a user reaches for it: a song clicked, then Ctrl+I.
TEST_F(EditTags, ControlIOpensGetInfoForTheSelectedSong)
{
    JourneyProgram& tolva = start({music()});
    ASSERT_TRUE(tolva.click(Target("Songs").of(QStringLiteral("row"))));
    ASSERT_TRUE(tolva.waitFor(Target("Πρώτο").of(QStringLiteral("row")), 60'000)) << tolva.texts().join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(tolva.click(Target("Πρώτο").of(QStringLiteral("row"))));
    ASSERT_TRUE(tolva.keys(QStringLiteral("Ctrl+I")));
    const QString window = QStringLiteral("Πρώτο Info[*]");
    const Answer info = tolva.waitFor(Target("Πρώτο").of(QStringLiteral("widget")).in(window));
    EXPECT_TRUE(info) << info << tolva.windows();
}

} // namespace
} // namespace Journeys
