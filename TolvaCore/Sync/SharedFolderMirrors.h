#pragma once

#include "TolvaCore/Sync/FlagCloudSync.h"
#include "TolvaCore/Sync/FolderKeyValueStore.h"
#include "TolvaCore/Sync/SettingsCloudSync.h"

#include "VeskKitCore/Defaults/Defaults.h"

#include <QObject>

#include <memory>

namespace Tolva {

class Library;

namespace Sync {

// The mirrors of flags and settings over the shared folder, as the settings ask for them: on while
// "syncLikesAndSettings" is on and a folder is chosen under "sharedSettingsFolder", off otherwise; a
// change of either setting applies at once, and another folder counts as another account. Main thread.
class SharedFolderMirrors : public QObject {
    Q_OBJECT
public:
    explicit SharedFolderMirrors(std::weak_ptr<Library> library, QObject* parent = nullptr);
    ~SharedFolderMirrors() override;

    // "sharedSettingsFolder": the folder's absolute path; absent or empty for none.
    static const VeskKitCore::Defaults::Key& folderKey();

    // Starts or stops both mirrors as the settings say now.
    void apply();
    // At quit: lets a running pass of the flag mirror end; nothing is withdrawn.
    void finish();

    FolderKeyValueStore& store() { return store_; }
    FlagCloudSync& flags() { return flags_; }
    SettingsCloudSync& settings() { return settings_; }

private:
    FolderKeyValueStore store_;
    FlagCloudSync flags_;
    SettingsCloudSync settings_;
};

} // namespace Sync
} // namespace Tolva
