#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace Platform {

// What the desktop's media controls may read and ask of the player (MPRIS 2, without a track list).
// Called on the main thread.
class MprisPlayer {
public:
    virtual ~MprisPlayer() = default;
    virtual QString playbackStatus() const = 0; // "Playing", "Paused" or "Stopped"
    virtual QVariantMap metadata() const = 0;   // xesam:* and mpris:* keys
    virtual qint64 positionMicroseconds() const = 0;
    virtual double volume() const = 0;
    virtual void setVolume(double volume) = 0;
    virtual bool shuffle() const = 0;
    virtual void setShuffle(bool on) = 0;
    virtual QString loopStatus() const = 0; // "None", "Track" or "Playlist"
    virtual void setLoopStatus(const QString& status) = 0;
    virtual bool canGoNext() const = 0;
    virtual bool canGoPrevious() const = 0;
    virtual bool canPlay() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void playPause() = 0;
    virtual void stop() = 0;
    virtual void next() = 0;
    virtual void previous() = 0;
    virtual void seekBy(qint64 offsetMicroseconds) = 0;
    virtual void setPosition(const QString& trackId, qint64 positionMicroseconds) = 0;
    // A "file" address to open as one given on the command line is.
    virtual void openUri(const QString& uri) = 0;
    virtual void raise() {}
};

// Publishes "org.mpris.MediaPlayer2.tolva" at /org/mpris/MediaPlayer2 on a bus (the session bus in the
// program, a private one in tests). Owns its adaptors; the player must outlive the service.
class MprisService : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    static const QString& serviceName();
    static const QString& objectPath();

    MprisService(MprisPlayer& player, QDBusConnection connection);
    ~MprisService() override;

    // False when the bus is missing or the name is taken; the program goes on without media keys.
    bool isRegistered() const { return registered_; }
    MprisPlayer& player() const { return player_; }

    // Tells listeners that these properties of the player interface changed.
    void propertiesChanged(const QStringList& names);
    void seeked(qint64 positionMicroseconds);
    // Answers the call being served with an "invalid arguments" error. The adaptors' calls carry their
    // context on the object they belong to, this one.
    void refuseCall(const QString& message);

private:
    MprisPlayer& player_;
    QDBusConnection connection_;
    bool registered_ = false;
};

} // namespace Platform
