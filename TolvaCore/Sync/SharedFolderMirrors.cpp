/*
 * Switches two mirrors over one shared folder on and off together, as two settings ask. The
 * constructor follows changes of the folder and of the switch; a change runs apply(), which reads
 * both values afresh and then either points the store at the folder and starts the mirrors, or
 * stops them. finish() is for quitting and waits on the flag mirror alone.
 */
#include "TolvaCore/Sync/SharedFolderMirrors.h"

#include "TolvaCore/Foundation/SharedContainerDefaults.h"
#include "TolvaCore/Shell/LaunchBookkeeping.h"

#include "VeskKitCore/Defaults/DefaultsEvents.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QPointer>

namespace Tolva::Sync {

namespace {

using VeskKitCore::Defaults;

const Defaults::Key& switchKey()
{
    static const Defaults::Key key(QStringLiteral("syncLikesAndSettings"));
    return key;
}

QString sharingIdentifier()
{
    return Defaults::stringFor(SharedContainerDefaults::sharingIdentifier()).value_or(QString());
}

} // namespace

// Both mirrors are built on store_, which the class declares first so that it is constructed
// before them and destroyed after them.
SharedFolderMirrors::SharedFolderMirrors(std::weak_ptr<Library> library, QObject* parent)
    : QObject(parent)
    , flags_(store_, makeLibraryFlagMirror(std::move(library)), &sharingIdentifier)
    , settings_(store_)
{
    TOLVA_ASSERT_MAIN_THREAD();
    VeskKitCore::DefaultsEvents::follow(this, {folderKey(), switchKey()}, [this](const auto&) { apply(); });
}

SharedFolderMirrors::~SharedFolderMirrors() = default;

const Defaults::Key& SharedFolderMirrors::folderKey()
{
    static const Defaults::Key key(QStringLiteral("sharedSettingsFolder"));
    return key;
}

void SharedFolderMirrors::apply()
{
    TOLVA_ASSERT_MAIN_THREAD();
    const QString folder = Defaults::stringFor(folderKey()).value_or(QString());
    if (folder.isEmpty() || !LaunchBookkeeping::syncLikesAndSettings()) {
        // The store keeps its folder, where stopping withdraws this device's flags.
        flags_.stop();
        settings_.stop();
        return;
    }
    // The folder is set before the mirrors start, since both work through this one store.
    store_.setFolder(folder);
    flags_.start();
    settings_.start(SettingsCloudSync::mirroredKeys());
}

void SharedFolderMirrors::finish()
{
    TOLVA_ASSERT_MAIN_THREAD();
    flags_.drain();
}

} // namespace Tolva::Sync
