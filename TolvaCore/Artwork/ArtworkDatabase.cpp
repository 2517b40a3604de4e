#include "TolvaCore/Artwork/ArtworkDatabase.h"

#include "TolvaCore/Foundation/CoreLabels.h"
#include "TolvaKernel/KernelStorage.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace Tolva {

namespace {

using VeskKitCore::LogType;

const char* const schemaStatements[] = {
    "    CREATE TABLE IF NOT EXISTS schema_meta (\n        key TEXT PRIMARY KEY,\n        value TEXT\n    )",
    "    CREATE TABLE IF NOT EXISTS artwork_mapping (\n        url_path TEXT PRIMARY KEY,\n        digest TEXT NOT NULL,\n"
    "        created_at INTEGER DEFAULT (strftime('%s', 'now'))\n    )",
    "    CREATE TABLE IF NOT EXISTS artwork_digests (\n        file_path TEXT PRIMARY KEY,\n        digest TEXT NOT NULL,\n"
    "        file_mod_date REAL NOT NULL,\n        file_size INTEGER NOT NULL,\n"
    "        created_at INTEGER DEFAULT (strftime('%s', 'now'))\n    )",
    "    CREATE TABLE IF NOT EXISTS entity_artwork_index (\n        entity_url TEXT PRIMARY KEY,\n"
    "        song_asset_url TEXT NOT NULL,\n        song_identifier TEXT NOT NULL,\n"
    "        created_at INTEGER DEFAULT (strftime('%s', 'now'))\n    )",
    "CREATE INDEX IF NOT EXISTS idx_digests_created ON artwork_digests(created_at)",
    "CREATE INDEX IF NOT EXISTS idx_entity_song ON entity_artwork_index(song_identifier)",
};

const QStringList countableTables = {QStringLiteral("artwork_mapping"), QStringLiteral("artwork_digests"),
                                     QStringLiteral("entity_artwork_index")};


std::string utf8(const QString& text)
{
    return text.toStdString();
}

QString textColumn(SQLite::Statement& statement, int index)
{
    return QString::fromUtf8(statement.getColumn(index).getText());
}

// A kept statement is reset as soon as its use ends: a SELECT left on a row would hold a read
// transaction open, and with it the write-ahead log would never be checkpointed.
class StatementUse {
public:
    explicit StatementUse(SQLite::Statement* statement) : statement_(statement)
    {
        if (statement_)
            statement_->tryReset();
    }
    ~StatementUse()
    {
        if (statement_) {
            statement_->tryReset();
            try {
                statement_->clearBindings();
            } catch (const SQLite::Exception&) {
                // the reset above is what matters; stale bindings are replaced before each use
            }
        }
    }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

    explicit operator bool() const { return statement_ != nullptr; }
    SQLite::Statement& operator*() const { return *statement_; }
    SQLite::Statement* operator->() const { return statement_; }

private:
    SQLite::Statement* statement_;
};

// The stored version as a whole decimal number; 0 when absent or unreadable.
qint64 readVersion(const std::optional<QString>& text)
{
    if (!text)
        return 0;
    bool ok = false;
    const qint64 value = text->toLongLong(&ok, 10);
    return ok ? value : 0;
}

} // namespace

struct ArtworkDatabase::Connection {
    std::unique_ptr<SQLite::Database> db;
    std::unique_ptr<SQLite::Statement> insertMapping, selectMapping, deleteMapping;
    std::unique_ptr<SQLite::Statement> insertDigest, selectDigest, deleteDigest;
    std::unique_ptr<SQLite::Statement> insertEntityIndex, selectEntityIndex, deleteEntityIndex, deleteEntityIndexBySong;

    // Statements are finalised before the connection they belong to.
    void close()
    {
        for (auto* statement : {&insertMapping, &selectMapping, &deleteMapping, &insertDigest, &selectDigest, &deleteDigest,
                                &insertEntityIndex, &selectEntityIndex, &deleteEntityIndex, &deleteEntityIndexBySong})
            statement->reset();
        db.reset();
    }
    ~Connection() { close(); }
};

ArtworkDatabase::ArtworkDatabase(const QString& path)
    : path_(path),
      connection_(std::make_unique<Connection>()),
      queue_(std::make_unique<VeskKitCore::SerialQueue>(CoreLabels::queueLabel(QString::fromLatin1(CoreLabels::artworkDatabase))))
{
    logging_.setLoggingName(QStringLiteral("ArtworkDatabase"));
    logging_.setLoggingCategory(Log::artwork());
    const QString folder = QFileInfo(path).absolutePath();
    QDir().mkpath(folder); // a failure shows as a failed open
    // Posted, not waited for: the launch does not wait on the disk, and all later work queues behind it.
    queue_->async([this] { open(); });
}

ArtworkDatabase::~ArtworkDatabase()
{
    queue_->sync([this] {
        ready_ = false;
        connection_->close();
    });
    queue_.reset();
}

QString ArtworkDatabase::defaultPath()
{
    try {
        return QDir(KernelStorage::applicationSupportURL().toLocalFile()).filePath(QString::fromLatin1(fileName));
    } catch (const KernelStorageError&) {
        // The index is only a cache: for this run it may live in the temporary folder (joined as a path,
        // not glued to the folder's name).
        VeskKitCore::Logging logging;
        logging.setLoggingName(QStringLiteral("ArtworkDatabase"));
        logging.setLoggingCategory(Log::artwork());
        logging.log(QStringLiteral("Using fallback database path"), LogType::warning);
        return QDir(QDir::tempPath()).filePath(QString::fromLatin1(fileName));
    }
}

void ArtworkDatabase::open()
{
    TOLVA_ASSERT_ON(*queue_);
    Connection& c = *connection_;
    try {
        c.db = std::make_unique<SQLite::Database>(utf8(path_), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        c.db->setBusyTimeout(2000); // another connection (a second instance, a backup) may hold a lock briefly
    } catch (const SQLite::Exception& error) {
        logging_.log(QStringLiteral("Failed to open database: ") + QString::fromUtf8(error.what()), LogType::error);
        return;
    }
    execute(QStringLiteral("PRAGMA journal_mode = WAL"));
    execute(QStringLiteral("PRAGMA synchronous = NORMAL"));
    for (const char* statement : schemaStatements)
        execute(QString::fromUtf8(statement));

    std::optional<QString> stored;
    try {
        SQLite::Statement select(*c.db, "SELECT value FROM schema_meta WHERE key = 'schema_version'");
        if (select.executeStep() && !select.getColumn(0).isNull())
            stored = textColumn(select, 0);
    } catch (const SQLite::Exception&) {
        // unreadable counts as version 0 and is rewritten below
    }
    if (readVersion(stored) <= 0) {
        try {
            SQLite::Statement write(*c.db, "INSERT OR REPLACE INTO schema_meta (key, value) VALUES ('schema_version', ?)");
            write.bind(1, "1");
            write.exec();
        } catch (const SQLite::Exception& error) {
            logging_.log(QStringLiteral("SQL error: ") + QString::fromUtf8(error.what()), LogType::error);
        }
    }

    auto prepare = [&](const char* sql) -> std::unique_ptr<SQLite::Statement> {
        try {
            return std::make_unique<SQLite::Statement>(*c.db, sql);
        } catch (const SQLite::Exception& error) {
            logging_.log(QStringLiteral("SQL error: ") + QString::fromUtf8(error.what()), LogType::error);
            return nullptr;
        }
    };
    c.insertMapping = prepare("INSERT OR REPLACE INTO artwork_mapping (url_path, digest) VALUES (?, ?)");
    c.selectMapping = prepare("SELECT digest FROM artwork_mapping WHERE url_path = ?");
    c.deleteMapping = prepare("DELETE FROM artwork_mapping WHERE url_path = ?");
    c.insertDigest = prepare("INSERT OR REPLACE INTO artwork_digests (file_path, digest, file_mod_date, file_size) VALUES (?, ?, ?, ?)");
    c.selectDigest = prepare("SELECT digest, file_mod_date, file_size FROM artwork_digests WHERE file_path = ?");
    c.deleteDigest = prepare("DELETE FROM artwork_digests WHERE file_path = ?");
    c.insertEntityIndex = prepare("INSERT OR REPLACE INTO entity_artwork_index (entity_url, song_asset_url, song_identifier) VALUES (?, ?, ?)");
    c.selectEntityIndex = prepare("SELECT song_asset_url, song_identifier FROM entity_artwork_index WHERE entity_url = ?");
    c.deleteEntityIndex = prepare("DELETE FROM entity_artwork_index WHERE entity_url = ?");
    c.deleteEntityIndexBySong = prepare("DELETE FROM entity_artwork_index WHERE song_identifier = ?");
    ready_ = true;
    logging_.log(QStringLiteral("Database opened successfully at ") + path_);
}

bool ArtworkDatabase::execute(const QString& sql)
{
    TOLVA_ASSERT_ON(*queue_);
    if (!connection_->db) {
        logging_.log(QStringLiteral("SQL error: database is not open"), LogType::error);
        return false;
    }
    try {
        connection_->db->exec(utf8(sql));
        return true;
    } catch (const SQLite::Exception& error) {
        const QString message = QString::fromUtf8(error.what());
        logging_.log(QStringLiteral("SQL error: ") + (message.isEmpty() ? QStringLiteral("Unknown error") : message),
                     LogType::error);
        return false;
    }
}

void ArtworkDatabase::post(std::function<void(Connection&)> work)
{
    queue_->async([this, work = std::move(work)] {
        TOLVA_ASSERT_ON(*queue_);
        try {
            work(*connection_);
        } catch (const SQLite::Exception& error) {
            logging_.log(QStringLiteral("SQL error: ") + QString::fromUtf8(error.what()), LogType::error);
        }
    });
}

template <typename R>
R ArtworkDatabase::wait(R fallback, const std::function<R(Connection&)>& work)
{
    return queue_->sync([&]() -> R {
        TOLVA_ASSERT_ON(*queue_);
        try {
            return work(*connection_);
        } catch (const SQLite::Exception& error) {
            logging_.log(QStringLiteral("SQL error: ") + QString::fromUtf8(error.what()), LogType::error);
            return fallback;
        }
    });
}

void ArtworkDatabase::prewarmMappingCache()
{
    post([this](Connection& c) {
        if (!isReady())
            return;
        std::unique_ptr<SQLite::Statement> select;
        try {
            select = std::make_unique<SQLite::Statement>(*c.db, "SELECT url_path, digest FROM artwork_mapping");
        } catch (const SQLite::Exception&) {
            logging_.log(QStringLiteral("prewarmMappingCache: prepare failed"), LogType::warning);
            return;
        }
        int count = 0;
        while (select->executeStep()) {
            if (select->getColumn(0).isNull() || select->getColumn(1).isNull())
                continue;
            mappingCache_.insert(textColumn(*select, 0), textColumn(*select, 1));
            ++count;
        }
        logging_.log(QStringLiteral("prewarmMappingCache: loaded %1 entries").arg(count));
    });
}

std::optional<std::optional<QString>> ArtworkDatabase::cachedDigest(const QString& urlPath)
{
    return mappingCache_.value(urlPath);
}

std::optional<QString> ArtworkDatabase::digest(const QString& urlPath)
{
    if (auto known = mappingCache_.value(urlPath))
        return *known;
    auto found = wait<std::optional<QString>>(std::nullopt, [&](Connection& c) -> std::optional<QString> {
        StatementUse use(c.selectMapping.get());
        if (!use)
            return std::nullopt;
        use->bind(1, utf8(urlPath));
        if (use->executeStep() && !use->getColumn(0).isNull())
            return textColumn(*use, 0);
        return std::nullopt;
    });
    mappingCache_.insert(urlPath, found);
    return found;
}

void ArtworkDatabase::setDigest(const QString& digest, const QString& urlPath)
{
    mappingCache_.insert(urlPath, digest);
    post([this, digest, urlPath](Connection& c) {
        StatementUse use(c.insertMapping.get());
        if (!use)
            return;
        use->bind(1, utf8(urlPath));
        use->bind(2, utf8(digest));
        if (use->tryExecuteStep() != SQLITE_DONE)
            logging_.log(QStringLiteral("Failed to insert mapping: ") + QString::fromUtf8(use->getErrorMsg()), LogType::error);
    });
}

void ArtworkDatabase::removeDigest(const QString& urlPath)
{
    mappingCache_.remove(urlPath);
    wait<bool>(false, [&](Connection& c) {
        StatementUse use(c.deleteMapping.get());
        if (!use)
            return false;
        use->bind(1, utf8(urlPath));
        use->tryExecuteStep();
        return true;
    });
}

QStringList ArtworkDatabase::removeDigests(const QString& urlPathPrefix)
{
    mappingCache_.clear();
    return wait<QStringList>({}, [&](Connection& c) -> QStringList {
        if (!c.db)
            return {};
        // substr, not LIKE: "%" and "_" in file names are no wildcards and case counts.
#define TOLVA_UNDER_PREFIX " WHERE substr(url_path, 1, length(?1)) = ?1"
        QStringList digests;
        SQLite::Statement select(*c.db, "SELECT digest FROM artwork_mapping" TOLVA_UNDER_PREFIX);
        select.bind(1, utf8(urlPathPrefix));
        while (select.executeStep()) {
            if (!select.getColumn(0).isNull())
                digests.append(textColumn(select, 0));
        }
        SQLite::Statement remove(*c.db, "DELETE FROM artwork_mapping" TOLVA_UNDER_PREFIX);
#undef TOLVA_UNDER_PREFIX
        remove.bind(1, utf8(urlPathPrefix));
        remove.exec();
        return digests;
    });
}

std::optional<QString> ArtworkDatabase::fileDigest(const QString& filePath, double modificationSeconds, qint64 fileSize)
{
    return wait<std::optional<QString>>(std::nullopt, [&](Connection& c) -> std::optional<QString> {
        bool stale = false;
        std::optional<QString> answer;
        {
            StatementUse use(c.selectDigest.get());
            if (!use)
                return std::nullopt;
            use->bind(1, utf8(filePath));
            if (!use->executeStep() || use->getColumn(0).isNull())
                return std::nullopt;
            const double storedDate = use->getColumn(1).getDouble();
            const qint64 storedSize = use->getColumn(2).getInt64();
            if (std::abs(storedDate - modificationSeconds) < 0.001 && storedSize == fileSize)
                answer = textColumn(*use, 0);
            else
                stale = true;
        }
        if (stale)
            removeFileDigest(filePath); // posted: runs after this lookup
        return answer;
    });
}

void ArtworkDatabase::setFileDigest(const QString& digest, const QString& filePath, double modificationSeconds,
                                    qint64 fileSize)
{
    post([this, digest, filePath, modificationSeconds, fileSize](Connection& c) {
        StatementUse use(c.insertDigest.get());
        if (!use)
            return;
        use->bind(1, utf8(filePath));
        use->bind(2, utf8(digest));
        use->bind(3, modificationSeconds);
        use->bind(4, static_cast<int64_t>(fileSize));
        if (use->tryExecuteStep() != SQLITE_DONE)
            logging_.log(QStringLiteral("Failed to insert digest: ") + QString::fromUtf8(use->getErrorMsg()), LogType::error);
    });
}

void ArtworkDatabase::removeFileDigest(const QString& filePath)
{
    post([filePath](Connection& c) {
        StatementUse use(c.deleteDigest.get());
        if (!use)
            return;
        use->bind(1, utf8(filePath));
        use->tryExecuteStep();
    });
}

std::optional<ArtworkDatabase::EntitySource> ArtworkDatabase::entityIndex(const QString& entityUrl)
{
    return wait<std::optional<EntitySource>>(std::nullopt, [&](Connection& c) -> std::optional<EntitySource> {
        StatementUse use(c.selectEntityIndex.get());
        if (!use)
            return std::nullopt;
        use->bind(1, utf8(entityUrl));
        if (!use->executeStep() || use->getColumn(0).isNull() || use->getColumn(1).isNull())
            return std::nullopt;
        return EntitySource{textColumn(*use, 0), textColumn(*use, 1)};
    });
}

void ArtworkDatabase::setEntityIndex(const QString& entityUrl, const QString& songAssetUrl, const QString& songIdentifier)
{
    post([this, entityUrl, songAssetUrl, songIdentifier](Connection& c) {
        StatementUse use(c.insertEntityIndex.get());
        if (!use)
            return;
        use->bind(1, utf8(entityUrl));
        use->bind(2, utf8(songAssetUrl));
        use->bind(3, utf8(songIdentifier));
        if (use->tryExecuteStep() != SQLITE_DONE)
            logging_.log(QStringLiteral("Failed to insert entity index: ") + QString::fromUtf8(use->getErrorMsg()),
                         LogType::error);
    });
}

void ArtworkDatabase::removeEntityIndex(const QString& entityUrl)
{
    post([entityUrl](Connection& c) {
        StatementUse use(c.deleteEntityIndex.get());
        if (!use)
            return;
        use->bind(1, utf8(entityUrl));
        use->tryExecuteStep();
    });
}

void ArtworkDatabase::removeEntityIndexForSong(const QString& songIdentifier)
{
    post([songIdentifier](Connection& c) {
        StatementUse use(c.deleteEntityIndexBySong.get());
        if (!use)
            return;
        use->bind(1, utf8(songIdentifier));
        use->tryExecuteStep();
    });
}

void ArtworkDatabase::clearFileDigests()
{
    post([this](Connection&) { execute(QStringLiteral("DELETE FROM artwork_digests")); });
}

void ArtworkDatabase::clearEntityIndex()
{
    post([this](Connection&) { execute(QStringLiteral("DELETE FROM entity_artwork_index")); });
}

void ArtworkDatabase::clearAll()
{
    mappingCache_.clear();
    post([this](Connection&) {
        execute(QStringLiteral("DELETE FROM artwork_mapping"));
        execute(QStringLiteral("DELETE FROM artwork_digests"));
        execute(QStringLiteral("DELETE FROM entity_artwork_index"));
        execute(QStringLiteral("VACUUM"));
        logging_.log(QStringLiteral("All artwork caches cleared"));
    });
}

int ArtworkDatabase::rowCount(const QString& table)
{
    if (!countableTables.contains(table) || !connection_->db)
        return 0;
    SQLite::Statement count(*connection_->db, utf8(QStringLiteral("SELECT COUNT(*) FROM ") + table));
    return count.executeStep() ? count.getColumn(0).getInt() : 0;
}

QHash<QString, int> ArtworkDatabase::statistics()
{
    return wait<QHash<QString, int>>({}, [this](Connection& c) -> QHash<QString, int> {
        if (!c.db)
            return {};
        return {{QStringLiteral("mappingCount"), rowCount(QStringLiteral("artwork_mapping"))},
                {QStringLiteral("digestCount"), rowCount(QStringLiteral("artwork_digests"))},
                {QStringLiteral("entityIndexCount"), rowCount(QStringLiteral("entity_artwork_index"))}};
    });
}

void ArtworkDatabase::trim(int maxMappings, int maxDigests, int maxEntityIndex)
{
    if (maxMappings < 1 || maxDigests < 1 || maxEntityIndex < 1)
        return;
    auto text = [](const char* table, const char* key, int limit) {
        return QStringLiteral("    DELETE FROM %1 WHERE %2 IN (\n        SELECT %2 FROM %1\n        ORDER BY created_at ASC\n"
                              "        LIMIT MAX(0, (SELECT COUNT(*) FROM %1) - %3)\n    )")
            .arg(QString::fromLatin1(table), QString::fromLatin1(key))
            .arg(limit);
    };
    post([this, mappings = text("artwork_mapping", "url_path", maxMappings),
          digests = text("artwork_digests", "file_path", maxDigests),
          entities = text("entity_artwork_index", "entity_url", maxEntityIndex)](Connection&) {
        execute(mappings);
        execute(digests);
        execute(entities);
    });
}

} // namespace Tolva
