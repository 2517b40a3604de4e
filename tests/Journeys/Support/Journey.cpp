#include "Journey.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace Journeys {

void Journey::TearDown()
{
    if (HasFailure() && program_) {
        const QByteArray log = program_->log();
        std::cerr << "---- the program's last output ----\n" << log.right(12'000).toStdString() << '\n';
        picture(QStringLiteral("failed"));
    }
    program_.reset();
}

JourneyProgram& Journey::start(const QStringList& arguments, const QStringList& environment)
{
    program_.reset();
    program_ = std::make_unique<JourneyProgram>(home_.path(), arguments, environment);
    // A sanitizer build on a busy machine takes its time to start.
    EXPECT_TRUE(program_->waitReady(120'000)) << "the program did not finish its launch";
    return *program_;
}

JourneyProgram& Journey::startImported()
{
    JourneyProgram& tolva = start({music()});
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
        if (source.endsWith(QLatin1String("/made")))
            continue;
        const QString copy = target + source.mid(music().size());
        QDir().mkpath(QFileInfo(copy).path());
        QFile::copy(source, copy);
    }
    return target;
}

std::vector<std::vector<QVariant>> Journey::libraryRows(const QString& sql) const
{
    std::vector<std::vector<QVariant>> rows;
    const QString file = program_ ? program_->libraryFile() : home_.path() + QStringLiteral("/.local/share/Tolva/Tolva Library.sqlite");
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &database, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(database);
        ADD_FAILURE() << "cannot open the library " << file.toStdString();
        return rows;
    }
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

QVariant Journey::libraryValue(const QString& sql) const
{
    const auto rows = libraryRows(sql);
    return rows.empty() || rows.front().empty() ? QVariant() : rows.front().front();
}

void Journey::picture(const QString& name, const QString& window)
{
    const QString folder = qEnvironmentVariable("TOLVA_JOURNEY_PICTURES");
    if (folder.isEmpty() || !program_ || !program_->isRunning())
        return;
    QDir().mkpath(folder);
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString prefix = test ? QString::fromLatin1(test->test_suite_name()) + QLatin1Char('-') + QString::fromLatin1(test->name()) : QString();
    program_->shot(folder + QLatin1Char('/') + prefix + QLatin1Char('-') + name + QStringLiteral(".png"), window);
}

} // namespace Journeys
