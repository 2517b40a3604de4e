/*
 * Finds lyrics by trying a list of providers, and carries the outcome to the song and its file.
 * The class does the blocking search; LyricsHelper::fetchLyrics wraps it in three hops: a
 * background job that searches, the main queue to signal the end, update the song and complete,
 * and the file-rewrite queue for the tag. The tag write is not waited for, so the completion can
 * run before the file has changed and is not told of a failed write.
 */
#include "TolvaCore/Metadata/LyricsFetcher.h"

#include "TolvaCore/Metadata/LRCLibProvider.h"
#include "TolvaCore/Metadata/MetadataWriter.h"

#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/Logging.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <cmath>

namespace Tolva {

namespace {

LyricsResult noneResult()
{
    return LyricsResult{std::nullopt, std::nullopt, QStringLiteral("LyricsFetcher"), LyricsType::none};
}

std::optional<qint64> wholeSeconds(double duration)
{
    // The upper bound keeps the cast defined: qint64 ends near 9.22e18, and converting a larger
    // double, an infinity or a NaN is undefined behaviour. Fractions are cut, so 215.9 becomes
    // 215, and less than one second counts as unknown.
    if (!std::isfinite(duration) || duration < 1 || duration > 9.0e18)
        return std::nullopt;
    return static_cast<qint64>(duration);
}

const VeskKitCore::Logging& lyricsLog()
{
    static const VeskKitCore::Logging logging(QStringLiteral("LyricsHelper"), Log::metadata());
    return logging;
}

} // namespace

// The events object gets the thread affinity of whichever thread constructs the fetcher, as any
// QObject does.
LyricsFetcher::LyricsFetcher(std::vector<std::shared_ptr<LyricsProvider>> providers)
    : providers_(std::move(providers)), events_(std::make_unique<LyricsEvents>())
{
    if (providers_.empty())
        providers_.push_back(std::make_shared<LRCLibProvider>());
}

LyricsFetcher::~LyricsFetcher() = default;

LyricsResult LyricsFetcher::fetchLyrics(const QString& title, const QString& artist, const std::optional<QString>& album,
                                        std::optional<qint64> durationSeconds)
{
    // First pass: only a timed result with at least one line ends the search. Plain text met here
    // is not kept.
    for (const auto& provider : providers_) {
        std::optional<LyricsResult> result = provider->fetchLyrics(title, artist, album, durationSeconds);
        if (result && result->type == LyricsType::timed && result->timedLyrics && !result->timedLyrics->lines.empty())
            return *result;
    }
    // The second pass asks the providers again, so a search without timed lyrics can call each of
    // them twice. A plain result wins at once. A timed result that brings plain text is only
    // remembered, and the first such one is returned as plain if no provider gives a plain result.
    std::optional<LyricsResult> fallback;
    for (const auto& provider : providers_) {
        std::optional<LyricsResult> result = provider->fetchLyrics(title, artist, album, durationSeconds);
        if (!result || !result->plainLyrics || result->plainLyrics->isEmpty())
            continue;
        if (result->type == LyricsType::plain)
            return *result;
        if (result->type == LyricsType::timed && !fallback)
            fallback = LyricsResult{std::nullopt, result->plainLyrics, result->source, LyricsType::plain};
    }
    return fallback ? *fallback : noneResult();
}

LyricsResult LyricsFetcher::fetchLyrics(const Song& song)
{
    const QString artist = song.albumArtistName().value_or(song.artistName().value_or(QString()));
    return fetchLyrics(song.title().value_or(QString()), artist, song.albumTitle(), wholeSeconds(song.playbackDuration()));
}

namespace LyricsHelper {

void fetchLyrics(const SongPtr& song, std::optional<LyricsType> requestedType,
                 std::function<void(std::optional<LyricsErrorCode>)> completion, std::shared_ptr<LyricsFetcher> fetcher,
                 std::shared_ptr<MetadataWriter> writer)
{
    TOLVA_ASSERT_MAIN_THREAD();
    lyricsLog().log(QStringLiteral("Fetching lyrics for ") + song->title().value_or(QStringLiteral("a song with no name")));
    Q_EMIT fetcher->events().searchStarted();
    // The fetcher goes on to the main queue, so that its events are let go of there.
    VeskKitCore::inBackground([song, requestedType, completion = std::move(completion), fetcher = std::move(fetcher),
                               writer = std::move(writer)]() mutable {
        LyricsResult result = fetcher->fetchLyrics(*song);
        VeskKitCore::onMainQueue([song, requestedType, completion = std::move(completion), fetcher = std::move(fetcher),
                                  writer = std::move(writer), result = std::move(result)] {
            // Emitted before the result is looked at, so the early return for "nothing found"
            // cannot leave a started search without its end.
            Q_EMIT fetcher->events().searchEnded();
            // Finding nothing leaves the lyrics already on the song, and those in its file,
            // untouched.
            if (result.type == LyricsType::none) {
                completion(LyricsErrorCode::noLyricsFound);
                return;
            }
            // Both values are passed on even when empty, so a plain result does not leave an
            // earlier search's timed lyrics to stand beside it.
            song->setTimedLyrics(result.timedLyrics);
            song->setPlainLyrics(result.plainLyrics);
            if (writer && !song->isSystemLibraryItem()) {
                // Path, name and text are copied here on the main queue, so the file job never has
                // to touch the song.
                const QString path = song->assetUrl().toLocalFile();
                const QString name = song->title().value_or(QStringLiteral("unknown song"));
                // An empty value, not a missing one: stale lyrics must not stay in the file.
                const QString plain = result.plainLyrics.value_or(QString());
                MetadataWriter::fileRewriteQueue().async([writer, path, name, plain] {
                    try {
                        writer->write({Metadata::Item{Metadata::Field::of(Metadata::Key::lyrics), plain}}, path);
                    } catch (const std::exception&) {
                        lyricsLog().log(QStringLiteral("Warning: Failed to write lyrics to file tags for ") + name,
                                     VeskKitCore::LogType::warning);
                    }
                });
            }
            if (requestedType && *requestedType == result.type) {
                if (result.type == LyricsType::timed && (!result.timedLyrics || result.timedLyrics->lines.empty())) {
                    completion(LyricsErrorCode::noTimedLyricsFound);
                    return;
                }
                if (result.type == LyricsType::plain && (!result.plainLyrics || result.plainLyrics->isEmpty())) {
                    completion(LyricsErrorCode::noPlainLyricsFound);
                    return;
                }
            }
            completion(std::nullopt);
        });
    });
}

} // namespace LyricsHelper
} // namespace Tolva
