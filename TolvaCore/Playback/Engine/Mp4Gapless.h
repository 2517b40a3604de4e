#pragma once

#include "TolvaCore/Playback/Engine/GaplessTrim.h"
#include "VeskKitCore/Error.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

struct AVFormatContext;

namespace Tolva {

enum class Mp4GaplessErrorCode { unreadable, malformed };
using Mp4GaplessError = VeskKitCore::ErrorOf<Mp4GaplessErrorCode>;

// Where the music of one MP4 audio track lies among its decoded frames: `priming` encoder-delay frames,
// then `validFrames` of music, then `remainder` frames of padding up to the end of the last packet.
// All counts are in the track's media timescale.
struct Mp4TrackGapless {
    enum class Source { iTunSMPB, editList, rollGroup };
    std::uint32_t trackId = 0;
    std::uint32_t timescale = 0;
    std::int64_t priming = 0;
    std::int64_t validFrames = 0;
    std::int64_t remainder = 0;
    Source source = Source::editList;
};

// Reads the boxes of an MP4 file's movie header (never its media data) and answers, for every audio
// track that tells it, where its music lies. In order of trust: the iTunSMPB comment (first audio track
// only), the edit list, the 'roll' sample group. Throws Mp4GaplessError when the file cannot be read or
// its movie header is damaged; a file without such information answers nothing.
std::vector<Mp4TrackGapless> readMp4Gapless(const QString& path);
std::vector<Mp4TrackGapless> parseMp4Gapless(const QByteArray& moovBody);

// The trim of the stream FFmpeg chose in an MP4 file, from its boxes: the end after the music, and the
// priming the decoder must still drop itself when the demuxer did not. None when the file tells
// nothing. Reads the format's first packets.
std::optional<GaplessTrim> mp4GaplessTrim(const QString& path, AVFormatContext& format, int streamIndex);

} // namespace Tolva
