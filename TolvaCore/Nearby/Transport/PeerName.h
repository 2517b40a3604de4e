#pragma once

#include "VeskKitCore/Defaults/Defaults.h"

#include <QString>
#include <QStringList>

namespace Tolva::Multipeer::PeerName {

// "Peer Name": the name this device shows nearby devices, as the user chose it.
const VeskKitCore::Defaults::Key& key();

// The stored name unless it is blank (empty or only spaces), used unchanged; else the host name's first
// label, or "Linux" when the host has no name.
QString current(const QString& hostName);
QString current();

// Stores the name's first 60 characters; a blank name is refused (false) and nothing is stored.
bool save(const QString& name);

// The 75 adjectives of random names, in order (two stand twice).
const QStringList& adjectives();
// An adjective drawn uniformly over the list's positions, a space, and the device model.
QString random(const QString& model);

} // namespace Tolva::Multipeer::PeerName
