/*
 * Exposes the two MPRIS interfaces on the service object, one adaptor for the application and one
 * for playback. Qt's D-Bus layer reads the declared properties and invokes the public slots; the
 * adaptors keep no playback state and pass nearly everything straight to the player held by the
 * service. Only an address to open is checked on the way, and a refused one is answered through
 * the service.
 */
#pragma once

#include "Platform/Bus/BusArgumentLimits.h"
#include "Platform/Mpris/MprisService.h"

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>

namespace Platform {

// Its properties are constants, so no change ever has to be announced for them; only Raise reaches
// the player.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    explicit MprisRootAdaptor(MprisService* service) : QDBusAbstractAdaptor(service), service_(service) {}
    bool canQuit() const { return false; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Tolva"); }
    // The desktop entry without ".desktop": the application id.
    QString desktopEntry() const { return QStringLiteral("org.tolva.Tolva"); }
    QStringList supportedUriSchemes() const { return {QStringLiteral("file")}; }
    QStringList supportedMimeTypes() const
    {
        return {QStringLiteral("audio/mpeg"), QStringLiteral("audio/flac"), QStringLiteral("audio/mp4"),
                QStringLiteral("audio/ogg"), QStringLiteral("audio/x-wav")};
    }
public slots:
    void Raise() { service_->player().raise(); }
    // Does nothing, in agreement with CanQuit being false.
    void Quit() {}

private:
    MprisService* service_;
};

// MprisService::propertiesChanged looks these properties up by name, so a name declared here must
// match the one passed there. Pausing and seeking are offered exactly when playing is, and the
// lowest and highest rates both read the fixed rate of 1.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QString LoopStatus READ loopStatus WRITE setLoopStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(bool Shuffle READ shuffle WRITE setShuffle)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPlay)
    Q_PROPERTY(bool CanSeek READ canPlay)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    explicit MprisPlayerAdaptor(MprisService* service) : QDBusAbstractAdaptor(service), service_(service) {}
    QString playbackStatus() const { return p().playbackStatus(); }
    QString loopStatus() const { return p().loopStatus(); }
    void setLoopStatus(const QString& status) { p().setLoopStatus(status); }
    double rate() const { return 1.0; }
    // The only rates are 1 and, as MPRIS asks of a client that sets it anyway, 0 for a pause.
    void setRate(double rate)
    {
        // Any other rate is ignored: setting 1.5 changes nothing, and Rate still reads 1.0.
        if (rate == 0.0)
            p().pause();
    }
    bool shuffle() const { return p().shuffle(); }
    void setShuffle(bool on) { p().setShuffle(on); }
    QVariantMap metadata() const { return p().metadata(); }
    double volume() const { return p().volume(); }
    void setVolume(double volume) { p().setVolume(volume); }
    qlonglong position() const { return p().positionMicroseconds(); }
    bool canGoNext() const { return p().canGoNext(); }
    bool canGoPrevious() const { return p().canGoPrevious(); }
    bool canPlay() const { return p().canPlay(); }
    bool canControl() const { return true; }

public slots:
    void Next() { p().next(); }
    void Previous() { p().previous(); }
    void Pause() { p().pause(); }
    void PlayPause() { p().playPause(); }
    void Stop() { p().stop(); }
    void Play() { p().play(); }
    // The offset is relative and in microseconds, passed on unclamped; a negative one asks to go
    // back.
    void Seek(qlonglong offset) { p().seekBy(offset); }
    // The track's object path goes along as plain text. It is not compared with the current track
    // here, so a request for a track that has since changed is the player's to judge.
    void SetPosition(const QDBusObjectPath& trackId, qlonglong position) { p().setPosition(trackId.path(), position); }
    void OpenUri(const QString& uri)
    {
        // An address is held to the bound of the path it names, as the program's own Open holds paths.
        if (const std::optional<QString> refusal = Tolva::BusArgumentLimits::refusalForPaths({uri}, 1)) {
            // The error becomes the call's reply, and returning here keeps the refused address
            // from the player.
            service_->refuseCall(*refusal);
            return;
        }
        p().openUri(uri);
    }

signals:
    // Emitted by MprisService::seeked; Qt relays an adaptor's signals to the bus for a registered
    // object.
    void Seeked(qlonglong position);

private:
    // Const so that the getters can use it, yet it gives a mutable player, which the setters and
    // slots need.
    MprisPlayer& p() const { return service_->player(); }
    MprisService* service_;
};

} // namespace Platform
