#pragma once

#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace TagLib {
class File;
}

namespace Tolva::LoudnessTagStyle {

// Loudness is handed to the tag writer as ReplayGain 2.0 ("REPLAYGAIN_TRACK_GAIN" as "-3.20 dB",
// "REPLAYGAIN_TRACK_PEAK" as a linear peak). Each file keeps it as its readers look for it: an Opus
// file as "R128_TRACK_GAIN" (Q7.8 decibels relative to −23 LUFS, no peak, and no ReplayGain beside
// it), an MP4 file in iTunes freeform atoms ("----:com.apple.iTunes:replaygain_track_gain", which
// TagLib's property map leaves out), any other file as the two texts themselves.
struct Mp4Atoms {
    QVariantMap set;     // upper-case ReplayGain names and their texts
    QStringList removed; // upper-case ReplayGain names
};

// Rewrites the dictionary and removals for the file; for an MP4 file the loudness is taken out of them
// and given back, to be applied after the property map is (applyMp4).
std::optional<Mp4Atoms> adapt(TagLib::File* file, QVariantMap& dictionary, QStringList& removals);
void applyMp4(TagLib::File* file, const Mp4Atoms& atoms);

// The Opus value for a ReplayGain 2.0 gain in decibels, kept within what Q7.8 holds.
int r128FromReplayGain(double replayGainDb);

} // namespace Tolva::LoudnessTagStyle
