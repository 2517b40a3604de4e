#pragma once

#include "Tolva/Common/NearbyLibraryDevice.h"

#include "TolvaCore/Nearby/NearbyEvents.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaUI/Cells/ArtworkProvider.h"
#include "TolvaUI/Cells/ProgressSource.h"

#include <QList>
#include <QUrl>

#include <map>
#include <memory>
#include <vector>

namespace DetailTesting {

// A nearby device as the album page sees it: the files asked for, transfers the test sets, and whether
// it is still browsed.
class FakeDevice final : public Tolva::NearbyLibraryDevice {
public:
    class Transfers final : public Tolva::ProgressSource {
    public:
        std::map<QString, Tolva::TransferProgressPtr> files;
        Tolva::Multipeer::NearbyEvents nearby; // tells when the device is lost
        std::map<QString, Tolva::TransferProgressPtr> fileProgress() const override { return files; }
        void followDeviceLost(QObject& context, std::function<void()> lost) const override
        {
            QObject::connect(&nearby, &Tolva::Multipeer::NearbyEvents::browsedPeerLost, &context, std::move(lost));
        }
    };

    explicit FakeDevice(std::shared_ptr<Tolva::ArtworkProvider> artwork) : artwork_(std::move(artwork)) {}

    std::vector<QList<QUrl>> asked;
    bool browsed = true;
    std::shared_ptr<Transfers> transfers = std::make_shared<Transfers>();

    bool requestFiles(const QList<QUrl>& files) override
    {
        if (!browsed)
            return false;
        asked.push_back(files);
        return true;
    }
    std::shared_ptr<const Tolva::ProgressSource> progress() const override { return transfers; }
    std::shared_ptr<Tolva::ArtworkProvider> artwork() const override { return artwork_; }

private:
    std::shared_ptr<Tolva::ArtworkProvider> artwork_;
};

// A song another device holds: a file there, or an item of its system library that cannot be sent.
inline Tolva::SongPtr deviceSong(const QString& title, const QString& artist, const QString& album, int track, bool isFile)
{
    Tolva::Song::Parameters parameters;
    parameters.assetUrl = isFile ? QUrl::fromLocalFile(QStringLiteral("/Users/them/Music/") + title + QStringLiteral(".m4a"))
                                 : QUrl(QStringLiteral("ipod-library://item/item.m4a?id=") + QString::number(track));
    parameters.title = title;
    parameters.artistName = artist;
    parameters.albumArtistName = artist;
    parameters.albumTitle = album;
    parameters.albumTrackNumber = track;
    parameters.playbackDuration = 200;
    return std::make_shared<Tolva::Song>(parameters);
}

} // namespace DetailTesting
