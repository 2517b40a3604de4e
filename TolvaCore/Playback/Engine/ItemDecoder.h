#pragma once

#include "VeskKitCore/Error.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Tolva {

enum class DecodeErrorCode { missingFile, unreadable, noAudio, decoderFailed };
using DecodeError = VeskKitCore::ErrorOf<DecodeErrorCode>;

// One audio file decoded to interleaved float at the output rate and channel count. FFmpeg applies
// the encoder delay and padding it finds in the file (LAME/Xing headers, edit lists); an end frame,
// counted in source frames, cuts what the file's own information left (a trailing-silence trim).
// Used on the decoding thread only. Consecutive files of one source format keep one resampler, so a
// join stays continuous.
class ItemDecoder {
public:
    struct Resampler;

    // Throws DecodeError when the file is missing, unreadable or holds no decodable audio.
    ItemDecoder(const QString& path, int outputRate, int outputChannels, std::optional<std::int64_t> endSourceFrame,
                std::shared_ptr<Resampler> previousResampler = nullptr);
    ~ItemDecoder();

    double durationSeconds() const { return duration_; }
    int sourceRate() const { return sourceRate_; }
    // Moves to the time (seconds); false when the file cannot seek there.
    bool seek(double seconds);
    // Appends decoded frames (at least one) to `out`; false at the end. A damaged packet is skipped;
    // throws DecodeError when the stream cannot be read further.
    bool decodeMore(std::vector<float>& out);
    std::shared_ptr<Resampler> resampler() const { return resampler_; }
    void setEndSourceFrame(std::int64_t frame) { endSourceFrame_ = frame; }
    // Drops the first source frames, an encoder delay the demuxer left in; call before `seek`.
    void dropLeadingFrames(std::int64_t frames);

private:
    struct Handles;
    bool convert(const std::uint8_t** data, int frames, std::vector<float>& out);

    std::unique_ptr<Handles> handles_;
    std::shared_ptr<Resampler> resampler_;
    int outputRate_;
    int outputChannels_;
    int sourceRate_ = 0;
    double duration_ = 0;
    std::optional<std::int64_t> endSourceFrame_;
    std::int64_t sourceFramesDone_ = 0;
    std::optional<std::int64_t> skipUntil_; // after a seek, in source frames
    std::int64_t origin_ = 0;                // the song's first frame, in the stream's time base
    bool draining_ = false;
    int consecutiveErrors_ = 0;
};

} // namespace Tolva
