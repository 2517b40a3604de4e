#pragma once

#include "VeskKitCore/Defaults/Defaults.h"

#include <QVariant>

#include <vector>

namespace Tolva {

// What each settings key of DefaultsKey holds, what the program first writes into it, and whether
// the cloud mirror of settings carries it.
namespace DefaultsKeyCatalogue {

// The Defaults operation pair used for the key; dictionaryEntry keys live only inside a dictionary.
enum class ValueKind { boolean, integer, optionalDouble, date, color, dictionary, dictionaryEntry, stringArray };

struct Entry {
    VeskKitCore::Defaults::Key key;
    ValueKind kind;
    bool mirroredToCloud;
    // The value first written on this (desktop) platform; invalid when the key stays absent until the
    // user or the program writes it, or when the value is not a constant ("Tint color": the theme's).
    QVariant initialValue;
};

// Every key, in catalogue order.
const std::vector<Entry>& entries();
// nullptr for a key string not in the catalogue.
const Entry* entryFor(const VeskKitCore::Defaults::Key& key);
// The allow-list of settings mirrored through the cloud store.
std::vector<VeskKitCore::Defaults::Key> cloudMirroredKeys();

} // namespace DefaultsKeyCatalogue
} // namespace Tolva
