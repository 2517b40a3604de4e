#pragma once

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace Tolva {

// What the settings tree asks of the rest of the program, given by whoever builds the tree (the program
// at launch, tests with tables of their own). Every getter runs at each resolution, on the GUI thread; a
// getter left empty answers as the comment says, an action left empty does nothing.
struct SettingsEnvironment {
    // Device and window.
    std::function<bool()> isDesktop;          // empty: true
    std::function<bool()> isCompactWidth;     // the active window is of compact width; empty: false
    std::function<int()> featureLevel;        // the application's feature level; empty: 5
    std::function<bool()> hasSystemGlass;     // empty: false
    std::function<bool()> supportsAppIcons;   // the icon chooser can change the icon; empty: false
    QColor interfaceTint;                     // the colour row's default
    std::function<bool()> themeIsDark;        // the current theme's style; empty: false
    // Titles of the two theme variants offered for a style, in option order.
    std::function<QStringList(bool dark)> themeVariantTitles;

    // Library folder.
    std::function<QString()> libraryFolderText;
    std::function<bool()> hasChosenFolder; // a folder of the user's (or an unavailable one); empty: false
    std::function<void()> chooseLibraryFolder;
    std::function<void()> resetLibraryFolder;
    // Troubleshooting.
    std::function<void()> emptyArtworkCache;
    std::function<void()> reimportLibrary;
    std::function<void()> restoreFromBackup;
    std::function<void()> organizeFolder;
    std::function<void()> importSystemPlaylists;

    // Folder sources, in stored order.
    struct FolderSource {
        QString id;
        QString name;
        std::optional<QDateTime> lastAbsorbedAt;
    };
    std::function<std::vector<FolderSource>()> folderSources;
    std::function<void()> addFolderSource;
    std::function<void(const QString& id)> removeFolderSource;

    // Nearby devices.
    std::function<QString()> peerName;
    std::function<void()> renamePeer;
    struct Peer {
        QString uuid;
        QString name;
        QString deviceType;
    };
    std::function<std::vector<Peer>()> pairedPeers;
    std::function<void(const QString& uuid)> unpairPeer;
    struct Subscription {
        QString id;
        QString name;
    };
    std::function<std::vector<Subscription>()> subscriptions; // oldest first

    // The watch; none without a running watch sync and a paired watch.
    struct Watch {
        bool appInstalled = false;
        bool reachable = false;
        std::optional<QDateTime> lastContact;
    };
    std::function<std::optional<Watch>()> watch;

    // Last.fm: whether one is signed in (never the session key itself), the sign-in flow with its
    // outcome, and signing out.
    std::function<bool()> lastFmSignedIn;
    std::function<QString()> lastFmUserName;
    std::function<void(std::function<void(bool signedIn)>)> lastFmSignIn;
    std::function<void()> lastFmSignOut;
    // Signed in, but no keyring keeps the sign-in: it lasts until the program quits.
    std::function<bool()> lastFmKeptUntilQuit;
    QImage lastFmIcon;

    // The desktop plug-in's updater; none without the plug-in.
    struct Updates {
        std::optional<QDateTime> lastCheck;
        bool available = false;
        std::optional<QString> latestVersion;
    };
    std::function<std::optional<Updates>()> updates;
    std::function<void()> checkForUpdates;
    QString versionText; // "7.1 (701)"
};

} // namespace Tolva
