#pragma once

#include "Platform/Audio/AudioOutput.h"

#include <QString>

#include <memory>
#include <vector>

class QMenu;

namespace Tolva {

class HybridPlayer;

// The route button's menu of output devices, built as it opens from what the audio system lists then.
// GUI thread only.
namespace OutputDeviceMenu {

struct Entry {
    QString id; // empty: the system's default
    QString text;
    bool checked = false;
    bool operator==(const Entry&) const = default;
};

// The system's default first, named with the device it stands for when known, then every device; the
// chosen one checked, or the default when the chosen one is no longer listed.
std::vector<Entry> entries(const std::vector<Platform::AudioDevice>& devices, const QString& chosen);

// Fills the menu with the player's devices. Choosing one plays on it from where it was; a device that
// cannot be opened is told to the user and the one before plays on.
void fill(QMenu* menu, const std::weak_ptr<HybridPlayer>& player);

} // namespace OutputDeviceMenu
} // namespace Tolva
