#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace VeskKitCore {
class SerialQueue;
}

namespace Tolva {

class IntentActions;

// The program's own D-Bus presence: the name "org.tolva.Tolva" with an object at "/org/tolva/Tolva"
// (interface "org.tolva.Tolva"). The first start owns the name; a second start hands its arguments to
// the first over it and exits. Other programs (shortcuts, voice front ends, scripts) run the play
// actions and look up albums, artists and playlists by name through its methods; a name that is not
// found answers with the error "org.tolva.Tolva.Error.AlbumNotFound", "...ArtistNotFound" or
// "...PlaylistNotFound" and a message for the user. Main thread.
class ApplicationBus : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tolva.Tolva")

public:
    static constexpr const char* serviceName = "org.tolva.Tolva";
    static constexpr const char* objectPath = "/org/tolva/Tolva";
    static constexpr const char* interfaceName = "org.tolva.Tolva";

    enum class Claim {
        owned,          // this process answers from now on
        alreadyRunning, // another process owns the name
        noBus,          // no session bus: the program runs on its own
    };

    // Arguments forwarded by a second start: its argument list (program name first) and its working folder.
    using OpenHandler = std::function<void(const QStringList& arguments, const QString& workingFolder)>;

    explicit ApplicationBus(QDBusConnection connection, QObject* parent = nullptr);
    ~ApplicationBus() override;

    Claim claim();
    // Hands the arguments to the process that owns the name; false when it could not be reached.
    bool forward(const QStringList& arguments, const QString& workingFolder) const;

    void setOpenHandler(OpenHandler handler) { openHandler_ = std::move(handler); }
    void setActivateHandler(std::function<void()> handler) { activateHandler_ = std::move(handler); }
    // Song identifiers of a Get Info request (the launch opens the window once it found them).
    void setGetInfoHandler(std::function<void(const QStringList& songIdentifiers)> handler) { getInfoHandler_ = std::move(handler); }
    // An activity another program continues here (".viewAlbum", ".viewArtist", ".viewPlaylist").
    using ActivityHandler = std::function<void(const QString& type, const QVariantMap& userInfo)>;
    void setActivityHandler(ActivityHandler handler) { activityHandler_ = std::move(handler); }
    // Until the launch hands them in, the action and lookup methods answer "org.tolva.Tolva.Error.NotReady".
    void setIntentActions(std::shared_ptr<IntentActions> actions) { intents_ = std::move(actions); }

public slots:
    // D-Bus methods.
    Q_SCRIPTABLE void Open(const QStringList& arguments, const QString& workingFolder);
    Q_SCRIPTABLE void Activate();
    // Opens the Get Info window for the songs with these identifiers; unknown ones are left out.
    Q_SCRIPTABLE void GetInfo(const QStringList& songIdentifiers);
    // Continues an activity: the window opens what it names, in the layout on screen.
    Q_SCRIPTABLE void ContinueActivity(const QString& type, const QVariantMap& userInfo);

    // The play actions. Those that start new playback bring the main window forward.
    Q_SCRIPTABLE void ShuffleAllSongs();
    Q_SCRIPTABLE void PlayPause();
    Q_SCRIPTABLE void PlayAlbum(const QString& album); // an album identifier: title, U+0001, album artist
    Q_SCRIPTABLE void PlayArtist(const QString& artist);
    Q_SCRIPTABLE void PlayPlaylist(const QString& playlist);
    Q_SCRIPTABLE void SkipTrack();
    Q_SCRIPTABLE void LikeCurrentSong();

    // Lookups by name: stored identifiers that still resolve, at most twenty matches of a text, and
    // at most twenty suggestions, in library order.
    Q_SCRIPTABLE QStringList Albums(const QStringList& identifiers);
    Q_SCRIPTABLE QStringList SearchAlbums(const QString& text);
    Q_SCRIPTABLE QStringList SuggestedAlbums();
    Q_SCRIPTABLE QStringList Artists(const QStringList& names);
    Q_SCRIPTABLE QStringList SearchArtists(const QString& text);
    Q_SCRIPTABLE QStringList SuggestedArtists();
    Q_SCRIPTABLE QStringList Playlists(const QStringList& names);
    Q_SCRIPTABLE QStringList SearchPlaylists(const QString& text);
    Q_SCRIPTABLE QStringList SuggestedPlaylists();

private:
    // Runs an action, answering a failure as the call's error; false when it failed.
    bool perform(const std::function<void(IntentActions&)>& action);
    template <class Lookup>
    QStringList lookUp(const Lookup& lookup);
    template <class Find>
    void findThenPlay(const Find& find);
    VeskKitCore::SerialQueue& lookupQueue(); // main thread
    void notReady();
    // True, with the call answered "org.freedesktop.DBus.Error.InvalidArgs", when the arguments are
    // beyond what a call may hand over.
    bool refuses(const std::optional<QString>& refusal);

    QDBusConnection connection_;
    bool owned_ = false;
    OpenHandler openHandler_;
    std::function<void()> activateHandler_;
    std::function<void(const QStringList&)> getInfoHandler_;
    ActivityHandler activityHandler_;
    std::shared_ptr<IntentActions> intents_;
    // Declared last: its destructor finishes the lookups already queued, which use copies, not this.
    std::unique_ptr<VeskKitCore::SerialQueue> lookups_;
};

} // namespace Tolva
