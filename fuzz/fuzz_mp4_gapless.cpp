// The MP4 movie-header reader on any bytes: it never crashes, fails only with its own error, and what it
// answers describes music of a positive length after a priming and before a padding of no negative size.
#include "fuzz/FuzzCheck.h"

#include "TolvaCore/Playback/Engine/Mp4Gapless.h"

using namespace Tolva;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        for (const Mp4TrackGapless& track : parseMp4Gapless(FuzzInput::bytes(data, size))) {
            FUZZ_CHECK(track.timescale > 0);
            FUZZ_CHECK(track.priming >= 0);
            FUZZ_CHECK(track.validFrames > 0);
            FUZZ_CHECK(track.remainder >= 0);
        }
    } catch (const Mp4GaplessError&) {
    }
    return 0;
}
