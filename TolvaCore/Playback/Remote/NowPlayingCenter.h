#pragma once

#include "Platform/Mpris/MprisService.h"
#include "TolvaCore/Playback/Widget/WidgetBridge.h"

#include <QDBusConnection>
#include <QObject>
#include <QUrl>

#include <functional>
#include <optional>

#include <memory>
#include <vector>

namespace Tolva {

class HybridPlayer;

// The desktop's now-playing information and remote commands: MPRIS 2 on the session bus. Follows the
// queue and the player; a burst of changes less than 0.05 s apart gives one update. Main thread.
class NowPlayingCenter final : public Platform::MprisPlayer, public std::enable_shared_from_this<NowPlayingCenter> {
public:
    static std::shared_ptr<NowPlayingCenter> create(std::weak_ptr<HybridPlayer> player,
                                                   QDBusConnection connection = QDBusConnection::sessionBus());
    ~NowPlayingCenter() override;

    bool isPublished() const { return service_ && service_->isRegistered(); }
    WidgetBridge& widget() { return *widget_; }
    void scheduleUpdate(bool resetPlaybackTime);
    void performUpdate(bool resetPlaybackTime);

    // MprisPlayer.
    QString playbackStatus() const override;
    QVariantMap metadata() const override;
    qint64 positionMicroseconds() const override;
    double volume() const override;
    void setVolume(double volume) override;
    bool shuffle() const override;
    void setShuffle(bool on) override;
    QString loopStatus() const override;
    void setLoopStatus(const QString& status) override;
    bool canGoNext() const override;
    bool canGoPrevious() const override;
    bool canPlay() const override;
    void play() override;
    void pause() override;
    void playPause() override;
    void stop() override;
    void next() override;
    void previous() override;
    void seekBy(qint64 offsetMicroseconds) override;
    void setPosition(const QString& trackId, qint64 positionMicroseconds) override;
    void openUri(const QString& uri) override;

    // Opens local files as the command line's arguments are (program name first); set by the program.
    using OpenHandler = std::function<void(const QStringList& arguments)>;
    void setOpenHandler(OpenHandler handler) { openHandler_ = std::move(handler); }

private:
    struct Passkey {};

public:
    NowPlayingCenter(Passkey, std::weak_ptr<HybridPlayer> player) : player_(std::move(player)) {}

private:
    void observe();
    QString trackId() const;

    std::weak_ptr<HybridPlayer> player_;
    std::unique_ptr<Platform::MprisService> service_;
    std::unique_ptr<WidgetBridge> widget_;
    bool pendingReset_ = false;
    // The picture of the song now shown: looked up off the main thread once per song.
    QString artworkSongId_;
    std::optional<QUrl> artworkUrl_;
    std::uint64_t pendingUpdate_ = 0;
    OpenHandler openHandler_;
    // The player's events reach the centre through this; its end ends them.
    QObject receiver_;
};

} // namespace Tolva
