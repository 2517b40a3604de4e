/*
 * Turns a window request, a map of values, into a Get Info window. A request that already carries
 * songs goes straight to the opener; one with only identifiers is looked up in the background,
 * completed and handed to the opener on the main thread. makeGetInfoWindow reads the same songs
 * entry that the completion step writes, so it has to be given the completed map.
 */
#include "Tolva/Editor/GetInfoScene.h"

#include "Tolva/Editor/GetInfoWindow.h"

#include "TolvaCore/Foundation/Notices.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"


namespace Tolva {

namespace {

constexpr std::size_t maximumRequestedSongs = 10'000;
const QString songsKey = QStringLiteral("songs");

// Entries that do not convert to a song, or hold a null one, are dropped; a missing key gives an
// empty list.
SongList carriedSongs(const QVariantMap& userInfo)
{
    SongList songs;
    for (const QVariant& value : userInfo.value(songsKey).toList())
        if (const auto song = value.value<SongPtr>())
            songs.push_back(song);
    return songs;
}

} // namespace

QWidget* makeGetInfoWindow(const QVariantMap& userInfo, const std::weak_ptr<Library>& library,
                           const std::shared_ptr<ArtworkProvider>& artwork, const std::shared_ptr<MetadataWriter>& writer,
                           const std::shared_ptr<LyricsFetcher>& lyrics)
{
    SongList songs = carriedSongs(userInfo);
    return songs.empty() ? nullptr : new GetInfoWindow(std::move(songs), library, artwork, writer, lyrics);
}

std::vector<QString> requestedSongIdentifiers(const QVariantMap& userInfo)
{
    std::vector<QString> identifiers;
    for (const QVariant& value : userInfo.value(QStringLiteral("songIdentifiers")).toList()) {
        if (value.typeId() != QMetaType::QString)
            continue;
        identifiers.push_back(value.toString());
        // The cap counts only the text entries kept, since others are skipped before it is tested.
        if (identifiers.size() == maximumRequestedSongs)
            break;
    }
    return identifiers;
}

void requestGetInfo(const QVariantMap& userInfo, const std::weak_ptr<Library>& library,
                    const std::function<void(std::function<void()>)>& inBackground, GetInfoOpener open)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!carriedSongs(userInfo).empty()) {
        open(userInfo);
        return;
    }
    std::vector<QString> identifiers = requestedSongIdentifiers(userInfo);
    if (identifiers.empty())
        return;
    auto lookUp = [library, identifiers = std::move(identifiers), userInfo, open = std::move(open)] {
        // The library is held weakly until the work runs; if it is gone by then, the list stays
        // empty and no window opens.
        const auto shared = library.lock();
        SongList songs;
        try {
            if (shared)
                songs = shared->songsWithIdentifiers("getInfoSongs", identifiers);
        } catch (const LibraryError& error) {
            // A failed read is no "nothing found": the user hears of it.
            Notices::post({Notice::Kind::requestRefused, QStringLiteral("The songs for Get Info could not be read."), error.message()});
            return;
        }
        VeskKitCore::onMainQueue([songs, userInfo, open] {
            if (songs.empty())
                return;
            QVariantList list;
            QStringList found;
            for (const SongPtr& song : songs) {
                list << QVariant::fromValue(song);
                found << song->identifier();
            }
            QVariantMap completed = userInfo;
            completed.insert(songsKey, list);
            // Both entries are replaced, so they agree: of three requested identifiers with two
            // songs found, the map holds two songs and those two identifiers.
            completed.insert(QStringLiteral("songIdentifiers"), found);
            open(completed);
        });
    };
    if (inBackground)
        inBackground(std::move(lookUp));
    else
        VeskKitCore::inBackground(std::move(lookUp));
}

} // namespace Tolva
