// A journey's fixture: its own home for the whole journey, the music made for it, reads of its library.
#include "Journey.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Journeys {

// Runs the program under test for one gtest case and lets the test compare what its windows show
// with what its SQLite library holds. Both start methods put a new program into program_ while
// home_ stays, so a reference from an earlier start is dead after a later one. Library reads open
// the database file on a connection of their own, and the waiting helpers poll every 250 ms until
// the wanted state or a time limit. The playlist and order helpers go through program(), which
// needs a start first; texts, picture and library reads also work without one.
quint16 unusedLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    quint16 port = 0;
    // The port in the zeroed address is 0, which asks the kernel to choose a free one; getsockname
    // then reads back the choice.
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    // The socket has to be closed before the number is used, or the program's own bind would meet
    // it.
    if (fd >= 0)
        ::close(fd);
    return port;
}

void Journey::TearDown()
{
    // The log and the picture are taken before the reset below, since both need the program object
    // and the picture needs it running.
    if (HasFailure() && program_) {
        const QByteArray log = program_->log();
        std::cerr << "---- the program's last output ----\n" << log.right(12'000).toStdString() << '\n';
        picture(QStringLiteral("failed"));
    }
    program_.reset();
}

JourneyProgram& Journey::start(const QStringList& arguments, const QStringList& environment)
{
    // The old program must end before the new one is made: assigning alone would construct the
    // second while the first still ran in the same home.
    program_.reset();
    program_ = std::make_unique<JourneyProgram>(home_.path(), arguments, environment);
    // A sanitizer build on a busy machine takes its time to start.
    EXPECT_TRUE(program_->waitReady(120'000)) << "the program did not finish its launch";
    return *program_;
}

JourneyProgram& Journey::startWithPlugin(const QStringList& arguments)
{
    program_.reset();
    // The last argument replaces the default executable with the plug-in host; the environment
    // gets no additions.
    program_ = std::make_unique<JourneyProgram>(home_.path(), arguments, QStringList{}, QStringLiteral(TOLVA_JOURNEY_PLUGIN_HOST));
    EXPECT_TRUE(program_->waitReady(120'000)) << "the program did not finish its launch";
    return *program_;
}

JourneyProgram& Journey::startImported()
{
    JourneyProgram& tolva = start({music()});
    // EXPECT, not ASSERT, because a gtest ASSERT returns without a value and this method must
    // return a reference. A caller learns of a failed import from HasFailure().
    EXPECT_TRUE(tolva.click(Target("Songs").of(QStringLiteral("row"))));
    EXPECT_TRUE(tolva.waitFor(Target("Πρώτο").of(QStringLiteral("row")), 60'000)) << texts();
    return tolva;
}

std::string Journey::texts(const QString& window)
{
    return program_ ? program_->texts(window).join(QStringLiteral(" | ")).toStdString() : std::string();
}

QString Journey::music()
{
    return QStringLiteral(TOLVA_JOURNEY_MUSIC);
}

QString Journey::copyOfMusic()
{
    const QString target = home_.path() + QStringLiteral("/Downloads/Music");
    QDirIterator files(music(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString source = files.next();
        // The slash limits this to files named exactly "made": "/made" matches, "/remade" does
        // not.
        if (source.endsWith(QLatin1String("/made")))
            continue;
        // The rest keeps its leading slash: with music in /m, /m/A/1.flac gives /A/1.flac, which
        // is appended to the target.
        const QString copy = target + source.mid(music().size());
        // QFile::copy neither creates folders nor overwrites, so the folder comes first, and a
        // second call leaves files already there as they are.
        QDir().mkpath(QFileInfo(copy).path());
        QFile::copy(source, copy);
    }
    return target;
}

std::vector<std::vector<QVariant>> Journey::libraryRows(const QString& sql) const
{
    // Before the first start the path is spelled out here; it must stay the same as
    // JourneyProgram::libraryFile().
    return libraryRowsIn(program_ ? program_->libraryFile() : home_.path() + QStringLiteral("/.local/share/Tolva/Tolva Library.sqlite"), sql);
}

std::vector<std::vector<QVariant>> Journey::libraryRowsIn(const QString& file, const QString& sql)
{
    std::vector<std::vector<QVariant>> rows;
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &database, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it has to be closed;
        // closing a null one does nothing.
        sqlite3_close(database);
        ADD_FAILURE() << "cannot open the library " << file.toStdString();
        return rows;
    }
    // The program may be writing at this moment; the query waits up to 10 s for its lock instead
    // of failing at once.
    sqlite3_busy_timeout(database, 10'000);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "query failed: " << sqlite3_errmsg(database) << " in " << sql.toStdString();
        sqlite3_close(database);
        return rows;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<QVariant> row;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            switch (sqlite3_column_type(statement, column)) {
            case SQLITE_INTEGER: row.emplace_back(qlonglong(sqlite3_column_int64(statement, column))); break;
            case SQLITE_FLOAT: row.emplace_back(sqlite3_column_double(statement, column)); break;
            // An invalid QVariant holds the place of a NULL, so later columns keep their index.
            case SQLITE_NULL: row.emplace_back(); break;
            default:
                row.emplace_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                                                   sqlite3_column_bytes(statement, column)));
            }
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    sqlite3_close(database);
    return rows;
}

// No row and a NULL in the first column both come back as an invalid QVariant, which toInt() turns
// into 0.
QVariant Journey::libraryValue(const QString& sql) const
{
    const auto rows = libraryRows(sql);
    return rows.empty() || rows.front().empty() ? QVariant() : rows.front().front();
}

// An unknown name gives an empty list, the same as a playlist without songs.
QStringList Journey::storedPlaylist(const QString& name) const
{
    QStringList titles;
    for (const auto& row : libraryRows(QStringLiteral("SELECT s.title FROM playlist_songs ps JOIN songs s ON s.id = ps.song_id "
                                                      "JOIN playlists p ON p.id = ps.playlist_id WHERE p.name = '%1' "
                                                      "ORDER BY ps.position").arg(name)))
        titles << row.front().toString();
    return titles;
}

QStringList Journey::waitForStoredPlaylist(const QString& name, const QStringList& wanted)
{
    QStringList now = storedPlaylist(name);
    // At most 80 pauses of 250 ms; the time of the queries comes on top. The last list read is
    // returned, so the caller's comparison can show the difference.
    for (int waited = 0; now != wanted && waited < 20'000; waited += 250) {
        program().pause(250);
        now = storedPlaylist(name);
    }
    return now;
}

bool Journey::makePlaylist(const QString& name, const QStringList& songs)
{
    return makePlaylist(program(), name, songs);
}

bool Journey::makePlaylist(JourneyProgram& tolva, const QString& name, const QStringList& songs)
{
    // Reports the failed step with the texts on screen and passes the result on, so the chains
    // below stop at the first failure.
    const auto step = [&tolva](const Answer& answer, const char* what) {
        if (!answer)
            ADD_FAILURE() << what << ": " << answer << '\n' << tolva.texts().join(QStringLiteral(" | ")).toStdString();
        return answer.ok;
    };
    const QString row = QStringLiteral("row");
    const QString modal = QStringLiteral("modal");
    // Typing names no target, so the dialog has to be showing before the name is sent.
    if (!step(tolva.menu({QStringLiteral("File"), QStringLiteral("New Playlist")}), "File ▸ New Playlist")
        || !step(tolva.waitFor(Target("Create").of(QStringLiteral("widget")).in(modal)), "the name dialog") || !step(tolva.type(name), "its name")
        || !step(tolva.keys(QStringLiteral("Return")), "Return") || !step(tolva.waitFor(Target(name).of(row)), "the new playlist's row")
        || !step(tolva.click(Target("Songs").of(row)), "Songs"))
        return false;
    for (qsizetype i = 0; i < songs.size(); ++i) {
        // The plain click starts the selection with the first song; ctrl adds each further one to
        // it.
        if (!step(tolva.waitFor(Target(songs.at(i)).of(row)), "a song's row")
            || !step(i == 0 ? tolva.click(Target(songs.at(i)).of(row)) : tolva.clickWith(Target(songs.at(i)).of(row), QStringLiteral("ctrl")),
                     "a song picked"))
            return false;
    }
    // The sheet lists the playlist (its name over its count); it is ticked, then Done adds.
    return step(tolva.menu({QStringLiteral("Song"), QStringLiteral("Add to Playlist…")}), "Song ▸ Add to Playlist…")
           && step(tolva.waitFor(Target(name).containing().of(row).in(modal)), "the playlist in the sheet")
           && step(tolva.click(Target(name).containing().of(row).in(modal)), "the playlist ticked")
           && step(tolva.click(Target("Done").of(QStringLiteral("widget")).in(modal)), "Done");
}

QStringList Journey::waitForShownOrder(const QStringList& titles, const QStringList& wanted)
{
    // Keeps the first appearance of each title: with titles A and B, the texts A, x, B, A give A,
    // B.
    const auto shownNow = [&] {
        QStringList shown;
        for (const QString& text : program().texts())
            if (titles.contains(text) && !shown.contains(text))
                shown << text;
        return shown;
    };
    QStringList now = shownNow();
    for (int waited = 0; now != wanted && waited < 20'000; waited += 250) {
        program().pause(250);
        now = shownNow();
    }
    return now;
}

void Journey::picture(const QString& name, const QString& window)
{
    const QString folder = qEnvironmentVariable("TOLVA_JOURNEY_PICTURES");
    // Without the folder or a running program this does nothing, so a journey can ask for pictures
    // unconditionally.
    if (folder.isEmpty() || !program_ || !program_->isRunning())
        return;
    QDir().mkpath(folder);
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Suite and test name keep journeys apart in one folder, as in
    // SearchPlay-ReturnOnAFoundAlbumOpensItsPage-search-album.png.
    const QString prefix = test ? QString::fromLatin1(test->test_suite_name()) + QLatin1Char('-') + QString::fromLatin1(test->name()) : QString();
    program_->shot(folder + QLatin1Char('/') + prefix + QLatin1Char('-') + name + QStringLiteral(".png"), window);
}

} // namespace Journeys
