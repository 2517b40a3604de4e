#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace Tolva {

// The device's system music library as a layer of our own. There is none on this platform: the
// default answers "unavailable", which is not "denied" and never leads to deleting anything.
enum class SystemLibraryAuthorization { notDetermined = 0, denied = 1, restricted = 2, authorized = 3, unavailable = 4 };

struct SystemMediaItem {
    std::optional<QUrl> assetURL;
    bool isCloudItem = false;
    bool hasProtectedAsset = false;
    std::optional<QString> title;
    std::optional<QString> artist;
    std::optional<QString> albumArtist;
    std::optional<QString> composer;
    std::optional<QString> albumTitle;
    std::optional<QString> genre;
    std::optional<QString> lyrics;
    int trackNumber = 0;
    int trackCount = 0;
    int discNumber = 0;
    int discCount = 0;
    double duration = 0;
    std::optional<QDateTime> releaseDate;
    int year = 0; // 0 when the item has none
    bool compilation = false;
    qint64 playCount = 0;
    qint64 skipCount = 0;
};

struct SystemMediaPlaylist {
    QString name;
    std::vector<QUrl> itemURLs;
};

class SystemMusicLibrary {
public:
    virtual ~SystemMusicLibrary() = default;
    virtual SystemLibraryAuthorization authorization() const = 0;
    // Local, unprotected music items.
    virtual std::vector<SystemMediaItem> songs() const = 0;
    virtual std::vector<SystemMediaPlaylist> playlists() const = 0;
};

class UnavailableSystemMusicLibrary final : public SystemMusicLibrary {
public:
    SystemLibraryAuthorization authorization() const override { return SystemLibraryAuthorization::unavailable; }
    std::vector<SystemMediaItem> songs() const override { return {}; }
    std::vector<SystemMediaPlaylist> playlists() const override { return {}; }
};

} // namespace Tolva
