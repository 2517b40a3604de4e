/*
 * Reads the tags of many audio files in parallel and builds one song from each. Workers, the
 * calling thread among them, take paths from a shared counter and append to one list under a
 * mutex, so songs come out in order of completion. A file without metadata, or one that throws, is
 * written to the debug log and left out, but still counts toward progress.
 */
#include "TolvaCore/Maintenance/SongExtracting.h"

#include "TolvaCore/Foundation/Archives/ArchivableSong.h"
#include "TolvaCore/Maintenance/MaintenanceLog.h"

#include "TagBridge/LibraryTagReading.h"

#include <QFileInfo>
#include <QVariantMap>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace Tolva {

namespace {

// A missing or blank tag gives none rather than an empty string, which lets the title fall back to
// the file name.
std::optional<QString> text(const QVariantMap& tags, const char* key)
{
    const QString value = tags.value(QLatin1String(key)).toString().trimmed();
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

// Takes the part before a slash, so "3/12" gives 3. Text that is not a number, and negative
// values, give 0.
int leadingNumber(const QVariantMap& tags, const char* key)
{
    const QString value = tags.value(QLatin1String(key)).toString().section(QLatin1Char('/'), 0, 0).trimmed();
    return std::max(0, value.toInt());
}

SongPtr songFromTags(const QString& path, const QString& musicFolder, const QVariantMap& tags)
{
    const QFileInfo info(path);
    Song::Parameters parameters;
    parameters.assetUrl = QUrl::fromLocalFile(path);
    parameters.title = text(tags, "TITLE").value_or(info.completeBaseName());
    parameters.artistName = text(tags, "ARTIST");
    parameters.albumArtistName = text(tags, "ALBUMARTIST");
    parameters.albumTitle = text(tags, "ALBUM");
    parameters.composer = text(tags, "COMPOSER");
    parameters.genre = text(tags, "GENRE");
    parameters.albumTrackNumber = leadingNumber(tags, "TRACK");
    parameters.discNumber = leadingNumber(tags, "DISCNUMBER");
    if (const int year = leadingNumber(tags, "YEAR"); year > 0)
        parameters.yearReleased = year;
    parameters.format = info.suffix().toLower();
    parameters.fileSize = info.size();
    std::optional<QString> filename;
    // The slash keeps "/Music" from matching "/Music2/a.mp3". A path outside the folder leaves the
    // filename unset.
    const QString prefix = musicFolder.endsWith(QLatin1Char('/')) ? musicFolder : musicFolder + QLatin1Char('/');
    if (path.startsWith(prefix))
        filename = path.mid(prefix.size());
    return ArchivableSong::make(parameters, filename, false);
}

} // namespace

TagSongExtractor::TagSongExtractor(std::shared_ptr<LibraryTagReading> reader) : reader_(std::move(reader)) {}

SongList TagSongExtractor::extract(const std::vector<QString>& paths, const QString& musicFolder, const Progress& progress)
{
    SongList songs;
    if (paths.empty() || !reader_)
        return songs;
    std::mutex mutex;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    const auto work = [&] {
        // The atomic increment hands each index to exactly one worker.
        for (std::size_t index = next++; index < paths.size(); index = next++) {
            const QString& path = paths[index];
            try {
                if (const auto tags = reader_->metadata(path)) {
                    SongPtr song = songFromTags(path, musicFolder, *tags);
                    // Tags are read before the lock is taken, so workers wait for each other only
                    // while appending.
                    std::lock_guard lock(mutex);
                    songs.push_back(std::move(song));
                } else {
                    Maintenance::debugLine(QStringLiteral("SongExtractor"), QStringLiteral("Unreadable audio file: ") + path);
                }
            } catch (const std::exception& error) {
                Maintenance::debugLine(QStringLiteral("SongExtractor"), path + QStringLiteral(": ") + QString::fromUtf8(error.what()));
            }
            const std::size_t finished = ++done;
            // Runs on whichever worker finished the file, outside the lock, so calls may overlap
            // and fractions may arrive out of order.
            if (progress)
                progress(static_cast<double>(finished) / static_cast<double>(paths.size()));
        }
    };
    // hardware_concurrency() may return 0, which becomes 1.
    const unsigned threads = std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, 8);
    std::vector<std::jthread> pool;
    // Starts at 1 because the calling thread works too: three paths on eight threads start two
    // more.
    for (unsigned index = 1; index < std::min<std::size_t>(threads, paths.size()); ++index)
        pool.emplace_back(work);
    work();
    // Destroying the jthreads joins them, so no worker is still appending when the list is
    // returned.
    pool.clear();
    return songs;
}

} // namespace Tolva
