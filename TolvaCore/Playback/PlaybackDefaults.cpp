/*
 * Defines the accessors for the settings keys of playback, each stamped out by one macro and
 * handing every caller the same Key object.
 */
#include "TolvaCore/Playback/PlaybackDefaults.h"

namespace Tolva::PlaybackDefaults {
// The function-local static is built on the first call, so no key depends on the order in which
// globals are initialised. QStringLiteral accepts only a literal, hence a macro instead of a
// helper function.
#define TOLVA_PLAYBACK_KEY(fn, text)                                                                            \
    const Key& fn()                                                                                              \
    {                                                                                                            \
        static const Key key{QStringLiteral(text)};                                                              \
        return key;                                                                                              \
    }
// The text is the name the value is stored under; changing its spelling or case loses what was
// saved.
TOLVA_PLAYBACK_KEY(isEqualizerEnabled, "IsEqualizerEnabled")
TOLVA_PLAYBACK_KEY(equalizerCustomPreset, "EqualizerCustomPreset")
TOLVA_PLAYBACK_KEY(equalizerPreampDb, "EqualizerPreampDb")
TOLVA_PLAYBACK_KEY(disableGaplessTrim, "disableGaplessTrim")
TOLVA_PLAYBACK_KEY(rememberLastPlaybackTime, "rememberLastPlaybackTime")
TOLVA_PLAYBACK_KEY(lastRecordedPlaybackTime, "lastRecordedPlaybackTime")
TOLVA_PLAYBACK_KEY(lastRecordedPlaybackSong, "lastRecordedPlaybackSong")
TOLVA_PLAYBACK_KEY(playAlbumsOnRepeat, "Play albums on repeat")
TOLVA_PLAYBACK_KEY(writeMeasuredGainToFiles, "WriteMeasuredGainToFiles")
TOLVA_PLAYBACK_KEY(outputDevice, "outputDevice")
#undef TOLVA_PLAYBACK_KEY
} // namespace Tolva::PlaybackDefaults
