/*
 * Picks the songs that are local files, hands their URLs to requestFiles, and shows an alert if
 * that call fails.
 */
#include "Tolva/Common/NearbyLibraryDevice.h"

#include "TolvaCore/Foundation/AlertPresenting.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

namespace Tolva {

bool NearbyLibraryDevice::canSend(const Song& song)
{
    return song.assetUrl().isLocalFile();
}

bool NearbyLibraryDevice::requestSongs(const SongList& songs, AlertPresenting* alerts)
{
    QList<QUrl> files;
    for (const SongPtr& song : songs)
        if (song && canSend(*song))
            files << song->assetUrl();
    // Null songs and those without a local file were skipped above. If nothing remains, the caller
    // gets false with no alert, as the device was never asked.
    if (files.isEmpty())
        return false;
    if (requestFiles(files))
        return true;
    using Style = AlertDescription::Button::Style;
    AlertDescription alert{VeskKitCore::localizedString(QStringLiteral("Connections.Unreachable.Title"), QStringLiteral("Multipeer")),
                           QString(), {}};
    alert.buttons.push_back({VeskKitCore::localizedString(QStringLiteral("OK")), Style::cancel, {}});
    presentAlert(alerts, alert);
    return false;
}

} // namespace Tolva
