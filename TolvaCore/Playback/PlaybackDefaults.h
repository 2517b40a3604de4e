#pragma once

#include "VeskKitCore/Defaults/Defaults.h"

namespace Tolva::PlaybackDefaults {
using Key = VeskKitCore::Defaults::Key;
const Key& isEqualizerEnabled();       // "IsEqualizerEnabled", Boolean
const Key& equalizerCustomPreset();    // "EqualizerCustomPreset", array of numbers
const Key& equalizerPreampDb();        // "EqualizerPreampDb", double
const Key& disableGaplessTrim();       // "disableGaplessTrim", Boolean
const Key& rememberLastPlaybackTime(); // "rememberLastPlaybackTime", Boolean
const Key& lastRecordedPlaybackTime(); // "lastRecordedPlaybackTime", double
const Key& lastRecordedPlaybackSong(); // "lastRecordedPlaybackSong", string: the identifier of the song that time is of
const Key& playAlbumsOnRepeat();       // "Play albums on repeat", Boolean
const Key& writeMeasuredGainToFiles(); // "WriteMeasuredGainToFiles", Boolean; absent means off
const Key& outputDevice();             // "outputDevice", string; absent means the system's default
} // namespace Tolva::PlaybackDefaults
