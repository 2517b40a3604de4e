#pragma once

#include "TolvaCore/Shell/PreferenceTree.h"
#include "TolvaCore/Shell/SettingsEnvironment.h"

#include <QStringList>

#include <memory>

namespace Tolva {

// Every setting of the program as one tree: the appearance rows, then one group of sections (Library,
// Player, Connections, Sync, Services, Software Update). Rows whose presence depends on the device, the
// window, other settings or the program's state are conditional nodes whose getters ask `environment`;
// resolve the tree (PreferenceResolver) before showing it. Built on the GUI thread.
namespace SettingsTree {

PreferenceTree build(std::shared_ptr<const SettingsEnvironment> environment);

// The symbol drawn for a paired device by its device type text ("MacBook Pro" gives "macbook").
QString symbolNameForDeviceType(const QString& deviceType);

// The keys a screen of the program's own edits (no row carries them).
QStringList keysEditedBy(PreferenceNode::Screen screen);

// Settings keys that no row offers on purpose: bookkeeping, window state and what the program keeps
// for itself.
const QStringList& internalKeys();

} // namespace SettingsTree
} // namespace Tolva
