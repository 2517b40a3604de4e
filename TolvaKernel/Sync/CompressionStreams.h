#pragma once

#include "TolvaKernel/Sync/CompressedData.h"

#include <functional>
#include <memory>

namespace Tolva::CompressionStreams {

enum class StepResult { error, progressed, ended };

// One decoding stream of one algorithm over zlib, liblz4 or liblzma; owns the library's state and
// releases it when destroyed. Step consumes from the front of input and fills output from its start.
// No shared state: one owner steps a decoder on its own thread, and the functions are pure.
class Decoder {
public:
    virtual ~Decoder() = default;
    // On return, input holds what is left and produced counts the bytes written into output.
    virtual StepResult step(QByteArrayView& input, char* output, qsizetype capacity, qsizetype& produced) = 0;
};

// Nothing when the library cannot start a stream.
std::unique_ptr<Decoder> makeDecoder(CompressedData::Library algorithm);

// The whole stream in 64 KiB steps, each step's output handed to `take` as it comes, so that no whole
// output need be held. False on any error, a stream cut short, one that decodes to nothing, or output
// that would pass limit; `take` may have seen the part before the fault.
bool decodeInSteps(QByteArrayView bytes, CompressedData::Library algorithm, qsizetype limit,
                   const std::function<void(QByteArrayView)>& take);

// The whole stream in 64 KiB steps; nothing on any error, a stream cut short, one that decodes to
// nothing, or output that would pass limit.
std::optional<QByteArray> decode(QByteArrayView bytes, CompressedData::Library algorithm, qsizetype limit);

// One call of the library's encoder into room for the input plus 64 bytes; nothing when it does not fit.
std::optional<QByteArray> encode(QByteArrayView bytes, CompressedData::Library algorithm);

} // namespace Tolva::CompressionStreams
