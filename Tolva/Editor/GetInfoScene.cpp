#include "Tolva/Editor/GetInfoScene.h"

#include "Tolva/Editor/GetInfoWindow.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaModel/Entities/Song.h"

namespace Tolva {

namespace {

constexpr qsizetype maximumRequestedSongs = 10'000;

SongList songsOf(const QVariantMap& userInfo, const std::weak_ptr<Library>& library)
{
    SongList songs;
    for (const QVariant& value : userInfo.value(QStringLiteral("songs")).toList())
        if (const auto song = value.value<SongPtr>())
            songs.push_back(song);
    if (!songs.empty())
        return songs;
    const auto shared = library.lock();
    if (!shared)
        return songs;
    std::vector<QString> identifiers;
    for (const QVariant& value : userInfo.value(QStringLiteral("songIdentifiers")).toList()) {
        if (value.typeId() != QMetaType::QString)
            continue;
        identifiers.push_back(value.toString());
        if (qsizetype(identifiers.size()) == maximumRequestedSongs)
            break;
    }
    return shared->lookups().songsForIds(identifiers);
}

} // namespace

QWidget* makeGetInfoWindow(const QVariantMap& userInfo, const std::weak_ptr<Library>& library)
{
    return new GetInfoWindow(songsOf(userInfo, library), library);
}

} // namespace Tolva
