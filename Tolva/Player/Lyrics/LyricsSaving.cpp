/*
 * Stores edited lyrics and wires a lyrics panel to its player. The song object changes at once on
 * the main thread, while its file is rewritten later on a queue, so the new text does not wait for
 * the disk. The panel's closures hold the player weakly but copy the shared pointers to the writer
 * and fetcher, so they keep those two alive and not the player.
 */
#include "Tolva/Player/Lyrics/LyricsSaving.h"

#include "Tolva/Player/Lyrics/LyricsPanel.h"

#include "TolvaCore/Metadata/LyricsFetcher.h"
#include "TolvaCore/Playback/Player/HybridPlayer.h"

#include "TolvaCore/Foundation/Notices.h"
#include "TolvaCore/Metadata/MetadataWriter.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Dispatch/SerialQueue.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <exception>

namespace Tolva::LyricsSaving {

void savePlainLyrics(const SongPtr& song, const QString& text, const std::shared_ptr<MetadataWriter>& writer)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!song)
        return;
    song->setPlainLyrics(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
    if (!writer || song->isSystemLibraryItem() || !song->assetUrl().isLocalFile())
        return;
    // Path and name are read here so that the queued job works on its own copies and leaves the
    // song alone. A song without a title appears under its path in the failure notice.
    const QString path = song->assetUrl().toLocalFile();
    const QString name = song->title().value_or(path);
    MetadataWriter::fileRewriteQueue().async([writer, path, name, text] {
        try {
            writer->write({Metadata::Item{Metadata::Field::of(Metadata::Key::lyrics), text}}, path);
        } catch (const std::exception& error) {
            // Only the file write is reported as failed: the song object already has the new text
            // and keeps it.
            Notices::post({Notice::Kind::writeFailed,
                           VeskKitCore::localizedString(QStringLiteral("Lyrics.WriteFailed"), QStringLiteral("PlayerView")),
                           name + QStringLiteral(": ") + QString::fromUtf8(error.what())});
        }
    });
}

void connectPanel(LyricsPanel& panel, std::weak_ptr<HybridPlayer> player, const Services& services)
{
    panel.onSeekRequested = [player](double seconds) {
        if (auto p = player.lock())
            p->setCurrentPlaybackTime(seconds);
    };
    panel.setSaver([writer = services.writer](const SongPtr& song, const QString& text) { savePlainLyrics(song, text, writer); });
    panel.setFetcher([services](const SongPtr& song, std::function<void(bool)> done) {
        // Answers even without a fetcher, so the caller's completion still runs.
        if (!services.fetcher)
            return done(false);
        LyricsHelper::fetchLyrics(song, std::nullopt, [done](std::optional<LyricsErrorCode> error) { done(!error); },
                                  services.fetcher, services.writer);
    });
}

} // namespace Tolva::LyricsSaving
