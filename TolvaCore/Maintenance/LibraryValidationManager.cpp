/*
 * Remembers how much a library held (songs, favorites, plays, playlists) and later tells whether
 * it has lost a notable part of that. A recorded snapshot goes into memory first, then into a JSON
 * file, then as a copy into the library's database; a new manager starts from the file. Validation
 * takes fresh counts, compares them metric by metric with the snapshot in memory, adds a probe of
 * the files on disk, and grades the result by the largest loss. The snapshot in memory is shared
 * between threads under `mutex_`, while recording and file changes run on the `snapshots_` queue.
 * Validation has to come before the next recording, since a new snapshot replaces the baseline and
 * hides an earlier loss.
 */
#include "TolvaCore/Maintenance/LibraryValidationManager.h"

#include "TolvaCore/Library/Context/QueueOwnerRelease.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Maintenance/MaintenanceLog.h"

#include "TolvaKernel/KernelStorage.h"
#include "TolvaKernel/LibraryDatabase/FileBasedSongQueries.h"
#include "TolvaKernel/LibraryDatabase/SongRecord.h"
#include "TolvaKernel/LibraryDatabase/StoredSongURL.h"

#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Dispatch/Locked.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"
#include "VeskKitCore/Storage/AtomicFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace Tolva {

namespace {

const Maintenance::LogSource validationLog(QStringLiteral("LibraryValidationManager"));
// Caps both the paths read from the database and the files looked up on disk, so the probe's cost
// does not grow with the library.
constexpr int probeLimit = 200;
constexpr int probeMinimum = 20;

// Zero point of the stored `lastUpdated`, which is written as seconds from here: midnight UTC on 2
// January 2001 becomes 86400. Writer and reader must share it, or stored times shift.
const QDateTime& referenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}

} // namespace

// The keys must match those `fromJson` asks for, because a single missing one makes it reject the
// whole document. Counts go out as doubles, which hold whole numbers exactly up to 2^53.
QByteArray LibraryExpectations::toJson() const
{
    return QJsonDocument(QJsonObject{
                             {QStringLiteral("version"), static_cast<double>(version)},
                             {QStringLiteral("lastUpdated"), static_cast<double>(referenceDate().msecsTo(lastUpdated)) / 1000.0},
                             {QStringLiteral("songCount"), static_cast<double>(songCount)},
                             {QStringLiteral("favoriteCount"), static_cast<double>(favoriteCount)},
                             {QStringLiteral("hiddenCount"), static_cast<double>(hiddenCount)},
                             {QStringLiteral("skipWhenShufflingCount"), static_cast<double>(skipWhenShufflingCount)},
                             {QStringLiteral("totalPlayCount"), static_cast<double>(totalPlayCount)},
                             {QStringLiteral("songsWithPlayHistory"), static_cast<double>(songsWithPlayHistory)},
                             {QStringLiteral("userPlaylistCount"), static_cast<double>(userPlaylistCount)},
                         })
        .toJson(QJsonDocument::Compact);
}

// All or nothing: a missing, non-numeric or out-of-range field rejects the document, so no count
// silently becomes 0 and weakens later comparisons. The version is only read here;
// `loadExpectations` decides whether it is supported.
std::optional<LibraryExpectations> LibraryExpectations::fromJson(const QByteArray& json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    bool ok = true;
    const auto number = [&](const char* key) -> qint64 {
        const QJsonValue value = object.value(QLatin1String(key));
        // The range is checked before the cast because converting a double that does not fit into
        // qint64 is undefined. The limit lies just under 2^53 (about 9.007e15), where doubles
        // still hold every whole number.
        if (!value.isDouble() || !std::isfinite(value.toDouble()) || std::fabs(value.toDouble()) > 9.0e15) {
            ok = false;
            return 0;
        }
        return static_cast<qint64>(value.toDouble());
    };
    LibraryExpectations expectations;
    expectations.version = number("version");
    const QJsonValue updated = object.value(QStringLiteral("lastUpdated"));
    // Bounds the seconds before they are multiplied by 1000: at most 1.0e14 milliseconds, well
    // inside qint64.
    if (!updated.isDouble() || !std::isfinite(updated.toDouble()) || std::fabs(updated.toDouble()) > 1.0e11)
        return std::nullopt;
    expectations.lastUpdated = referenceDate().addMSecs(static_cast<qint64>(updated.toDouble() * 1000.0));
    expectations.songCount = number("songCount");
    expectations.favoriteCount = number("favoriteCount");
    expectations.hiddenCount = number("hiddenCount");
    expectations.skipWhenShufflingCount = number("skipWhenShufflingCount");
    expectations.totalPlayCount = number("totalPlayCount");
    expectations.songsWithPlayHistory = number("songsWithPlayHistory");
    expectations.userPlaylistCount = number("userPlaylistCount");
    // `number` answers 0 for a bad field and carries on, so this check has to follow the last
    // read.
    if (!ok)
        return std::nullopt;
    return expectations;
}

// An expected count of 0 answers 0.0 instead of dividing by zero. Expected 200 and actual 150 give
// 25.0.
double ValidationDiscrepancy::lossPercentage() const
{
    return expected >= 1 ? static_cast<double>(expected - actual) / static_cast<double>(expected) * 100.0 : 0.0;
}

QString ValidationDiscrepancy::text() const
{
    return QStringLiteral("%1: expected %2, got %3 (lost %4, %5%)")
        .arg(metric)
        .arg(expected)
        .arg(actual)
        .arg(lostAmount())
        .arg(QString::asprintf("%.1f", lossPercentage()));
}

// The loss is not stored, since it follows from the two counts. The keys are the ones
// `fromVariant` reads back.
QVariant ValidationDiscrepancy::toVariant() const
{
    return QVariantMap{{QStringLiteral("metric"), metric},
                       {QStringLiteral("expected"), expected},
                       {QStringLiteral("actual"), actual}};
}

// A missing key gives an invalid variant, which fails the number conversion or leaves the metric
// empty, so incomplete maps are refused.
std::optional<ValidationDiscrepancy> ValidationDiscrepancy::fromVariant(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value.toMap();
    bool expectedOk = false;
    bool actualOk = false;
    ValidationDiscrepancy discrepancy{map.value(QStringLiteral("metric")).toString(),
                                      map.value(QStringLiteral("expected")).toLongLong(&expectedOk),
                                      map.value(QStringLiteral("actual")).toLongLong(&actualOk)};
    if (discrepancy.metric.isEmpty() || !expectedOk || !actualOk)
        return std::nullopt;
    return discrepancy;
}

std::shared_ptr<LibraryValidationManager> LibraryValidationManager::inApplicationSupport()
{
    return std::make_shared<LibraryValidationManager>(KernelStorage::applicationSupportURL().toLocalFile() +
                                                      QStringLiteral("/Tolva Library Expectations"));
}

LibraryValidationManager::LibraryValidationManager(QString expectationsPath)
    : path_(std::move(expectationsPath)), snapshots_(QStringLiteral("tolva.library.validation"))
{
    loadExpectations();
}

// Each failure leaves `expectations_` empty, and validation then answers `noExpectations`. The
// field is set without taking `mutex_`, which is sound only while the constructor runs and no
// other thread can see the object.
void LibraryValidationManager::loadExpectations()
{
    try {
        const auto bytes = VeskKitCore::AtomicFile::read(path_);
        if (!bytes)
            return;
        const auto loaded = LibraryExpectations::fromJson(*bytes);
        if (!loaded) {
            validationLog.debug(QStringLiteral("LibraryValidationManager: Failed to load expectations: undecodable"));
            return;
        }
        // A snapshot in a newer format is ignored rather than half understood. The file stays
        // until the next successful save replaces it.
        if (loaded->version > 1) {
            validationLog.debug(QStringLiteral("LibraryValidationManager: Unsupported expectations version %1 - ignoring").arg(loaded->version));
            return;
        }
        expectations_ = loaded;
        validationLog.debug(QStringLiteral("LibraryValidationManager: Loaded expectations from ") + loaded->lastUpdated.toString(Qt::ISODate));
    } catch (const std::exception& error) {
        qCWarning(Log::maintenance).noquote() << "The library's expectations" << path_ << "could not be read:" << error.what();
    }
}

// `withPaths` adds a further database read that only the reachability probe needs, so recording a
// snapshot passes false.
LiveLibraryCounts LibraryValidationManager::liveCounts(Library& library, bool withPaths)
{
    LiveLibraryCounts live;
    auto& lookups = library.lookups();
    live.counts.lastUpdated = VeskKitCore::Clock::current().now();
    live.counts.songCount = lookups.totalSongCount();
    live.counts.favoriteCount = lookups.likedSongCount();
    live.counts.hiddenCount = lookups.hiddenSongCount();
    live.counts.skipWhenShufflingCount = lookups.skipWhenShufflingCount();
    live.counts.totalPlayCount = lookups.totalPlayCount();
    live.counts.songsWithPlayHistory = lookups.songsWithPlayHistoryCount();
    live.counts.userPlaylistCount = static_cast<qint64>(library.listManager()->playlists().user.size());
    if (withPaths)
        readFileBasedSongs(library, live);
    return live;
}

void LibraryValidationManager::readFileBasedSongs(Library& library, LiveLibraryCounts& live)
{
    // The paths the probe reads are the first file-based songs, in the library's order.
    FileBasedSongQueries::Probe probe = library.checkedRead(
        "fileBasedSongs", [](const LibraryDatabase& database) { return FileBasedSongQueries::probe(database, std::size_t(probeLimit)); });
    live.fileBasedSongPaths = std::move(probe.firstPaths);
    live.fileBasedSongCount = probe.count;
}

// Counting, replacing the snapshot in memory and saving it happen together in one block on
// `snapshots_`. Normally the caller does not wait for it.
void LibraryValidationManager::updateExpectations(Library& library)
{
    const auto record = [this](Library& from) {
        LibraryExpectations snapshot = liveCounts(from, false).counts;
        setExpectations(snapshot);
        validationLog.debug(QStringLiteral("LibraryValidationManager: Updated expectations - %1 songs, %2 favorites")
                  .arg(snapshot.songCount)
                  .arg(snapshot.favoriteCount));
        save(snapshot, from);
    };
    // The strong reference keeps the library alive until the queued block has run. Locking fails
    // once the last owner has let go, and a queued block could then outlive the library, hence the
    // waiting call below.
    auto living = library.weak_from_this().lock();
    if (!living) {
        // The library is being released (its last save): its counts are taken now, while it still
        // stands.
        snapshots_.sync([&] { record(library); });
        return;
    }
    snapshots_.async([record, living]() mutable {
        record(*living);
        // Dropped as soon as the work is done, not whenever the queue destroys the block;
        // `mutable` is what permits the reset.
        living.reset();
    });
}

// The file comes first, and if it cannot be written the database copy is skipped too. The snapshot
// in memory is already set by then and stays.
void LibraryValidationManager::save(const LibraryExpectations& expectations, Library& library)
{
    TOLVA_ASSERT_ON(snapshots_);
    const QByteArray json = expectations.toJson();
    try {
        VeskKitCore::AtomicFile::write(path_, json);
    } catch (const std::exception& error) {
        qCWarning(Log::maintenance).noquote() << "The library's expectations" << path_ << "could not be written:" << error.what();
        return;
    }
    // No write is queued for a library that awaits its restart after a restore, has no open
    // database, or is being released. In the last case the file alone carries the snapshot.
    if (library.isAwaitingRestoreRestart() || !library.openedDatabase() || library.weak_from_this().expired())
        return;
    // `loadExpectations` reads the file and not this copy, so a failure here is only logged.
    library.enqueueWrite(
        "validationExpectations",
        [text = QString::fromUtf8(json)](LibraryDatabase& database) {
            database.maintenance().setMetaValue(text, QStringLiteral("validation_expectations_v1"));
        },
        [](const std::optional<LibraryError>& failure) {
            if (failure)
                qCWarning(Log::maintenance).noquote() << "The library's expectations were not stored in its database:" << failure->what();
        });
}

void LibraryValidationManager::setExpectations(const LibraryExpectations& expectations)
{
    VeskKitCore::locked(mutex_, [&] { expectations_ = expectations; });
}

// Hands out a copy, so a validation under way keeps one consistent snapshot even if a recording
// replaces it meanwhile.
std::optional<LibraryExpectations> LibraryValidationManager::currentExpectations() const
{
    return VeskKitCore::locked(mutex_, [this] { return expectations_; });
}

void LibraryValidationManager::clearExpectations()
{
    VeskKitCore::locked(mutex_, [this] { expectations_.reset(); });
    // Removed on the queue and not directly, so that the removal takes its turn behind saves
    // queued earlier.
    snapshots_.async([this] { QFile::remove(path_); });
}

// Waits by running an empty block behind the queued ones. The database write that `save` enqueues
// belongs to the library and is not waited for.
void LibraryValidationManager::flush()
{
    snapshots_.sync([] {});
}

// Only losses count; equal or higher values pass. From 5 upwards a loss of at least 10% is
// reported: 50 to 45 is, 50 to 46 (8%) is not. Below 5, where one item would already be a large
// share, only a drop to zero counts: 4 to 1 passes, 4 to 0 is reported.
std::optional<ValidationDiscrepancy> LibraryValidationManager::compare(const QString& metric, qint64 expected, qint64 actual)
{
    if (actual >= expected)
        return std::nullopt;
    if (expected >= 5) {
        if (static_cast<double>(expected - actual) / static_cast<double>(expected) >= 0.1)
            return ValidationDiscrepancy{metric, expected, actual};
        return std::nullopt;
    }
    if (expected >= 1 && actual == 0)
        return ValidationDiscrepancy{metric, expected, actual};
    return std::nullopt;
}

// Catches what the counts cannot show: the database still lists its songs, but their files are not
// where it says. A small library, an absent or seemingly empty folder, or a single file found ends
// the probe without a finding.
std::optional<ValidationDiscrepancy> LibraryValidationManager::probeReachability(const LiveLibraryCounts& live,
                                                                                 const std::optional<QString>& musicFolder)
{
    const std::vector<QString>& paths = live.fileBasedSongPaths;
    // The separate count is preferred because the path list stops at `probeLimit`.
    const qint64 fileCount = live.fileBasedSongCount.value_or(static_cast<qint64>(paths.size()));
    if (fileCount < probeMinimum || !musicFolder)
        return std::nullopt;
    const QDir folder(*musicFolder);
    if (!folder.exists())
        return std::nullopt;
    // One visible entry is enough: the folder may hold every file of the library.
    QDirIterator entries(folder.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    bool anyVisible = false;
    // Names starting with a dot are passed over, so a folder holding only something like .DS_Store
    // counts as empty. The loop stops at the first other entry.
    while (!anyVisible && entries.hasNext())
        anyVisible = !entries.nextFileInfo().fileName().startsWith(QLatin1Char('.'));
    if (!anyVisible)
        return std::nullopt;
    // Caps the lookups again for callers that pass in their own `LiveLibraryCounts` with a longer
    // list.
    const std::size_t checked = std::min<std::size_t>(paths.size(), probeLimit);
    for (std::size_t index = 0; index < checked; ++index)
        if (QFileInfo::exists(paths[index]))
            return std::nullopt;
    // Reported as a total loss although only a sample was checked: with 1000 file-based songs and
    // none of the first 200 found, it reads expected 1000, actual 0. At 100% it makes the outcome
    // critical.
    return ValidationDiscrepancy{QStringLiteral("Reachable Songs"), fileCount, 0};
}

// Gathers the live state, paths included, and leaves the judging to the overload below, which
// takes plain values and needs no library.
LibraryValidating::Result LibraryValidationManager::validate(Library& library)
{
    const auto folder = KernelStorage::musicFolderURL();
    return validate(liveCounts(library, true), folder ? std::optional<QString>(folder->toLocalFile()) : std::nullopt);
}

LibraryValidating::Result LibraryValidationManager::validate(const LiveLibraryCounts& live, const std::optional<QString>& musicFolder)
{
    const auto stored = currentExpectations();
    // Without a baseline nothing is judged, and the file probe is skipped as well.
    if (!stored)
        return {Outcome::noExpectations, {}};
    const LibraryExpectations& expected = *stored;
    const LibraryExpectations& actual = live.counts;
    std::vector<ValidationDiscrepancy> found;
    const auto add = [&](const QString& metric, qint64 want, qint64 have) {
        if (auto discrepancy = compare(metric, want, have))
            found.push_back(*discrepancy);
    };
    add(QStringLiteral("Song Count"), expected.songCount, actual.songCount);
    add(QStringLiteral("Favorites"), expected.favoriteCount, actual.favoriteCount);
    add(QStringLiteral("Total Play Count"), expected.totalPlayCount, actual.totalPlayCount);
    add(QStringLiteral("Songs with Play History"), expected.songsWithPlayHistory, actual.songsWithPlayHistory);
    add(QStringLiteral("Skip When Shuffling"), expected.skipWhenShufflingCount, actual.skipWhenShufflingCount);
    add(QStringLiteral("Hidden Songs"), expected.hiddenCount, actual.hiddenCount);
    add(QStringLiteral("User Playlists"), expected.userPlaylistCount, actual.userPlaylistCount);
    if (auto unreachable = probeReachability(live, musicFolder))
        found.push_back(*unreachable);
    if (found.empty())
        return {Outcome::valid, {}};
    // The worst single loss sets the grade, not the number of findings. Favorites falling from 200
    // to 170 (15%) alone are suspicious, from 200 to 100 (50%) critical. Small counts weigh fully:
    // losing the only user playlist is 100% and so critical.
    double largest = 0;
    QVariantList list;
    for (const ValidationDiscrepancy& discrepancy : found) {
        largest = std::max(largest, discrepancy.lossPercentage());
        list.append(discrepancy.toVariant());
        validationLog.debug(QStringLiteral("  - ") + discrepancy.text());
    }
    return {largest >= 30.0 ? Outcome::critical : Outcome::suspicious, list};
}

} // namespace Tolva
