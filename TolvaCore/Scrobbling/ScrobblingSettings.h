#pragma once

#include "TolvaCore/Scrobbling/LastFmClient.h"

#include "VeskKitCore/Defaults/Defaults.h"

namespace Tolva::Scrobbling::Settings {

// The signed-in user's name on the service, for display; never the session key.
const VeskKitCore::Defaults::Key& userName();         // "last.fm-username"
// This program's API account; a user with an account of their own enters theirs here.
const VeskKitCore::Defaults::Key& apiKey();           // "Last.fm API key"
const VeskKitCore::Defaults::Key& apiSecret();        // "Last.fm shared secret"
const VeskKitCore::Defaults::Key& apiAddress();       // "Last.fm API address"
const VeskKitCore::Defaults::Key& approvalPage();     // "Last.fm approval page"

// The stored values, or the service's published ones where nothing is stored. Addresses that are not
// https fall back to the published ones: the session key never travels in the clear.
Credentials credentials();

} // namespace Tolva::Scrobbling::Settings
