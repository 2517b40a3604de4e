#include "Support/SyntheticLibrary.h"

#include "TolvaKernel/Database/DatabaseMigrator.h"
#include "TolvaKernel/Database/DatabasePool.h"
#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Savepoint.h>

#include <QUrl>

#include <array>
#include <random>

namespace TestSupport {

namespace {

constexpr std::array artists = {
    "Björk", "Sigur Rós", "Motörhead", "Beyoncé", "坂本龍一", "The Beatles", "the pillows", "Rammstein",
    "Ólafur Arnalds", "Café Tacvba", "Los Lobos", "El Último de la Fila", "A Tribe Called Quest", "Święty Spokój",
    "Дельфин", "Miles Davis", "Nina Simone", "Portishead", "Æther Realm", "Zoë Keating", "Kraftwerk", "ABBA",
};
constexpr std::array albumWords = {"Homogenic", "Ágætis byrjun", "Blue", "Night", "Océano", "Lemonade", "Revolver",
                                   "Mutter", "Kind of", "Dummy", "Re:", "Ηλιος", "Tiempo", "Fjara", "Zero", "Glass"};
constexpr std::array titleWords = {"Intro", "Untitled", "Home", "Jóga", "Hoppípolla", "Song", "The Wind", "Noche",
                                   "Interlude", "Ærø", "Ünder", "Ωmega", "Ace of Spades", "Outro", "Café", "Run"};
constexpr std::array genres = {"Rock", "Electronic", "Jazz", "Pop", "Hip-Hop", "Classical", "Soundtrack", "Metal"};
constexpr std::array formats = {"mp3", "m4a", "flac", "ogg", "opus", "wav"};

QString pick(std::mt19937& random, const auto& list)
{
    return QString::fromUtf8(list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(random)]);
}

} // namespace

std::vector<Tolva::SongRecord> syntheticSongRecords(std::size_t count, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const QDateTime origin(QDate(2019, 1, 1), QTime(8, 0), Qt::UTC);

    std::vector<Tolva::SongRecord> records;
    records.reserve(count);
    std::size_t albumIndex = 0;
    while (records.size() < count) {
        ++albumIndex;
        const bool compilation = unit(random) < 0.1;
        const bool noAlbum = unit(random) < 0.03;
        const std::optional<QString> albumArtist =
            compilation ? std::optional<QString>(QStringLiteral("Various Artists"))
                        : (unit(random) < 0.03 ? std::nullopt : std::optional<QString>(pick(random, artists)));
        const QString albumTitle = pick(random, albumWords) + QStringLiteral(" %1").arg(albumIndex);
        const int discs = unit(random) < 0.08 ? 2 : 1;
        const int tracks = std::uniform_int_distribution<int>(8, 16)(random);
        const std::optional<qint64> year =
            unit(random) < 0.15 ? std::nullopt : std::optional<qint64>(1960 + qint64(random() % 64));
        const QString genre = pick(random, genres);
        const QString format = pick(random, formats);
        for (int disc = 1; disc <= discs; ++disc) {
            for (int track = 1; track <= tracks && records.size() < count; ++track) {
                Tolva::SongRecord record;
                // A few titles come back on many albums ("Intro"), the rest are numbered.
                const QString title = unit(random) < 0.2 ? pick(random, titleWords)
                                                         : pick(random, titleWords) + QStringLiteral(" %1").arg(track);
                const QString folder = albumArtist.value_or(QStringLiteral("Unknown Artist"));
                const QString relative = QStringLiteral("%1/%2/%3-%4 %5.%6")
                                             .arg(folder, albumTitle)
                                             .arg(disc)
                                             .arg(track, 2, 10, QLatin1Char('0'))
                                             .arg(title, format);
                record.id = relative;
                record.filename = relative;
                record.assetURL = QUrl::fromLocalFile(QStringLiteral("/music/") + relative).toString(QUrl::FullyEncoded);
                record.title = unit(random) < 0.01 ? std::nullopt : std::optional<QString>(title);
                record.artistName = compilation ? std::optional<QString>(pick(random, artists)) : albumArtist;
                if (unit(random) < 0.03)
                    record.artistName.reset();
                record.albumArtistName = albumArtist;
                if (!noAlbum)
                    record.albumTitle = albumTitle;
                if (unit(random) < 0.3)
                    record.composer = pick(random, artists);
                record.genre = genre;
                record.albumTrackNumber = track;
                record.albumTrackCount = tracks;
                record.discNumber = disc;
                record.discCount = discs;
                record.playbackDuration = 60.0 + unit(random) * 400.0;
                record.dateAdded = origin.addSecs(qint64(records.size()) * 613).addMSecs(qint64(random() % 1000));
                record.dateImported = record.dateAdded.addSecs(5);
                if (year && unit(random) < 0.5)
                    record.dateReleased = QDateTime(QDate(int(*year), 6, 1), QTime(0, 0), Qt::UTC);
                record.yearReleased = year;
                record.isPartOfCompilation = compilation;
                record.format = format;
                record.fileSize = 2'000'000 + qint64(random() % 40'000'000);
                record.bitrate = format == QLatin1String("flac") ? 900'000 : 256'000;
                record.sampleRate = format == QLatin1String("flac") ? 96000.0 : 44100.0;
                if (unit(random) < 0.6)
                    record.normalizationGainDb = -12.0 + unit(random) * 10.0;
                records.push_back(std::move(record));
            }
        }
    }
    return records;
}

void insertSongRecords(SQLite::Database& db, const std::vector<Tolva::SongRecord>& records)
{
    SQLite::Savepoint savepoint(db, "synthetic_songs");
    SQLite::Statement insert(db, Tolva::SongRecord::insertStatement());
    for (const Tolva::SongRecord& record : records) {
        insert.reset();
        record.bindNamed(insert);
        insert.exec();
    }
    savepoint.release();
}

void createLibraryDatabase(const QString& path, std::size_t migrationCount,
                           const std::function<void(SQLite::Database&)>& fill)
{
    auto pool = Tolva::DatabasePool::openFile(path, Tolva::LibraryDatabase::prepareConnection);
    pool->withWriter([&](SQLite::Database& db) {
        Tolva::DatabaseMigrator migrator;
        Tolva::LibraryDatabase::registerMigrations(migrator);
        migrator.migrate(db, migrationCount);
        if (fill)
            fill(db);
    });
    pool->checkpointAndClose();
}

} // namespace TestSupport
