#pragma once

#include "TolvaCore/Library/Neighbours/LibraryValidating.h"

#include "VeskKitCore/Dispatch/SerialQueue.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariantList>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Tolva {

// The library-wide counts recorded at a save.
struct LibraryExpectations {
    qint64 version = 1;
    QDateTime lastUpdated;
    qint64 songCount = 0;
    qint64 favoriteCount = 0;
    qint64 hiddenCount = 0;
    qint64 skipWhenShufflingCount = 0;
    qint64 totalPlayCount = 0;
    qint64 songsWithPlayHistory = 0;
    qint64 userPlaylistCount = 0;

    QByteArray toJson() const;
    // None when a key is missing or of the wrong type.
    static std::optional<LibraryExpectations> fromJson(const QByteArray& json);
};

struct ValidationDiscrepancy {
    QString metric;
    qint64 expected = 0;
    qint64 actual = 0;

    qint64 lostAmount() const { return expected - actual; }
    double lossPercentage() const;
    QString text() const;
    // {"metric", "expected", "actual"}: the form the library's `recoveryNeeded` carries.
    QVariant toVariant() const;
    static std::optional<ValidationDiscrepancy> fromVariant(const QVariant& value);
};

// What the live library answers for the comparison.
struct LiveLibraryCounts {
    LibraryExpectations counts;
    // The paths of the songs that are files, in the library's order: the first ones the probe reads,
    // or all of them.
    std::vector<QString> fileBasedSongPaths;
    // How many songs are files; none: as many as the paths listed.
    std::optional<qint64> fileBasedSongCount;
};

// Compares the live library with the counts of its last save and probes whether its files can be
// reached. `expectations_` is under `mutex_` (any thread, held only to read or set it); the snapshots
// of the live counts and their writes run in order on `snapshots_`.
class LibraryValidationManager final : public LibraryValidating {
public:
    // "Tolva Library Expectations" in the application-support folder; the launch makes one and hands it
    // to the library, which keeps it while its workers may still validate.
    static std::shared_ptr<LibraryValidationManager> inApplicationSupport();
    explicit LibraryValidationManager(QString expectationsPath);

    void updateExpectations(Library& library) override;
    Result validate(Library& library) override;

    // The comparison itself, on counts already read; the probe reads the music folder.
    Result validate(const LiveLibraryCounts& live, const std::optional<QString>& musicFolder);
    void setExpectations(const LibraryExpectations& expectations);
    std::optional<LibraryExpectations> currentExpectations() const;
    void clearExpectations();
    // Waits for queued snapshot writes (tests, quit).
    void flush();

    static LiveLibraryCounts liveCounts(Library& library, bool withPaths);
    static std::optional<ValidationDiscrepancy> compare(const QString& metric, qint64 expected, qint64 actual);

private:
    void loadExpectations();
    void save(const LibraryExpectations& expectations, Library& library);
    static std::optional<ValidationDiscrepancy> probeReachability(const LiveLibraryCounts& live,
                                                                  const std::optional<QString>& musicFolder);
    // Counts the songs that are files and lists the paths of the first ones the probe reads, from two
    // columns of each row rather than a song made of each.
    static void readFileBasedSongs(Library& library, LiveLibraryCounts& live);

    QString path_;
    mutable std::mutex mutex_;
    std::optional<LibraryExpectations> expectations_; // mutex_
    VeskKitCore::SerialQueue snapshots_;
};

} // namespace Tolva
