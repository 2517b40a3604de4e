/*
 * Reads dropped data into song identifiers or local files, then resolves these to library songs.
 * carriesSongs() is the quick test, read() does the parsing within limits, and the resolver passes
 * the songs to a completion.
 */
#include "Tolva/Player/UpNext/UpNextDrops.h"

#include "Tolva/Common/DroppedSongs.h"
#include "Tolva/Common/SongIdentifiersDrag.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QMimeData>

namespace Tolva::UpNextDrops {

std::optional<Dropped> read(const QMimeData* data)
{
    if (!data)
        return std::nullopt;
    Dropped dropped;
    if (data->hasFormat(SongIdentifiersDrag::mimeType)) {
        const QByteArray bytes = data->data(SongIdentifiersDrag::mimeType);
        // Checked before splitting, so an oversized payload is never cut into lines.
        if (bytes.size() > maximumBytes)
            return std::nullopt;
        for (const QByteArray& line : bytes.split('\n')) {
            const QString identifier = QString::fromUtf8(line.trimmed());
            if (identifier.isEmpty())
                continue;
            // Checked before adding: exactly maximumSongs are accepted, and one more refuses the
            // whole drop instead of cutting it short.
            if (dropped.identifiers.size() == maximumSongs)
                return std::nullopt;
            dropped.identifiers.push_back(identifier);
        }
        // Identifiers win over URLs; if all lines were blank, the URLs below still get their
        // chance.
        if (!dropped.identifiers.empty())
            return dropped;
    }
    if (data->hasUrls()) {
        for (const QUrl& url : data->urls()) {
            if (!url.isLocalFile())
                continue;
            if (dropped.files.size() == maximumSongs)
                return std::nullopt;
            dropped.files.push_back(url);
        }
    }
    if (dropped.files.empty())
        return std::nullopt;
    return dropped;
}

bool carriesSongs(const QMimeData* data)
{
    // Looks at formats only, so read() may still refuse the drop, for instance when all its URLs
    // are remote.
    return data && (data->hasFormat(SongIdentifiersDrag::mimeType) || data->hasUrls());
}

Resolver libraryResolver(std::weak_ptr<Library> library)
{
    return [library](Dropped dropped, std::function<void(SongList)> done) {
        if (!dropped.identifiers.empty()) {
            DroppedSongs::read(library, std::move(dropped.identifiers), &VeskKitCore::inBackground,
                               VeskKitCore::localizedString(QStringLiteral("Queue.UpNext"), QStringLiteral("PlayerView")), std::move(done));
            return;
        }
        VeskKitCore::inBackground([library, files = std::move(dropped.files), done = std::move(done)] {
            SongList songs;
            // The library is held only while the files are looked up. If it is gone, the list
            // stays empty and the completion still runs; files it does not know are skipped.
            if (auto pinned = library.lock())
                for (const QUrl& file : files)
                    if (SongPtr song = pinned->search().songWithAssetURL(file))
                        songs.push_back(std::move(song));
            // Brings the result back to the main queue, so the completion does not run in the
            // background work.
            VeskKitCore::onMainQueue([done, songs = std::move(songs)] { done(songs); });
        });
    };
}

} // namespace Tolva::UpNextDrops
