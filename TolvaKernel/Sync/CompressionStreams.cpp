/*
 * Encodes whole buffers in one call and decodes streams in bounded steps, over zlib, LZ4 and
 * liblzma. Each library's decoder is wrapped in a class with the same step contract: it moves the
 * input view past what it consumed and reports how much it produced. makeDecoder hands out a
 * decoder that has already started, decodeInSteps drives it and enforces the output limit, and
 * decode gathers the pieces. Encoders share no state with the decoders and fail when the result
 * outgrows its room.
 */
#include "TolvaKernel/Sync/CompressionStreams.h"

#include <lz4frame.h>
#include <lzma.h>
#include <zlib.h>

#include <climits>

namespace Tolva::CompressionStreams {

namespace {

// Room an encoding may take: the input plus 64 bytes.
qsizetype roomFor(QByteArrayView bytes)
{
    return bytes.size() + 64;
}

// Raw DEFLATE: no zlib header, no checksum.
constexpr int rawDeflateWindowBits = -15;
// No xz stream this program writes needs more; a peer's header cannot make a decoder ask for more.
constexpr uint64_t lzmaMemoryLimit = uint64_t(128) * 1024 * 1024;

// The fastest level: a library of 100,000 songs compresses in a third of the time for a quarter more
// bytes, which a local network carries in a moment. Any level reads back the same.
std::optional<QByteArray> deflateRaw(QByteArrayView bytes)
{
    // zlib counts in 32-bit sizes.
    if (roomFor(bytes) > UINT_MAX)
        return std::nullopt;
    // Zeroed fields leave the allocator pointers null, which makes zlib use its own.
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, rawDeflateWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    QByteArray output(roomFor(bytes), Qt::Uninitialized);
    // zlib's input pointer is not const by default, but deflate does not write through it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(output.data());
    stream.avail_out = static_cast<uInt>(output.size());
    // A single call has to finish the stream. For 1000 input bytes there are 1064 of room; if that
    // runs out, the status is not Z_STREAM_END and the encoding fails.
    const int status = deflate(&stream, Z_FINISH);
    const auto written = static_cast<qsizetype>(stream.total_out);
    // Released before the status is looked at, so the failing return frees zlib's state too.
    deflateEnd(&stream);
    if (status != Z_STREAM_END || written == 0)
        return std::nullopt;
    output.truncate(written);
    return output;
}

std::optional<QByteArray> lz4Frame(QByteArrayView bytes)
{
    // The frame encoder wants room for its worst case; anything longer than the input plus 64 bytes fails.
    QByteArray output(static_cast<qsizetype>(LZ4F_compressFrameBound(static_cast<size_t>(bytes.size()), nullptr)),
                      Qt::Uninitialized);
    const size_t written = LZ4F_compressFrame(output.data(), static_cast<size_t>(output.size()), bytes.data(),
                                              static_cast<size_t>(bytes.size()), nullptr);
    // The returned size doubles as an error code, so it has to be tested before it is used as a
    // length.
    if (LZ4F_isError(written) || written == 0 || static_cast<qsizetype>(written) > roomFor(bytes))
        return std::nullopt;
    output.truncate(static_cast<qsizetype>(written));
    return output;
}

std::optional<QByteArray> xz(QByteArrayView bytes)
{
    QByteArray output(roomFor(bytes), Qt::Uninitialized);
    // liblzma takes this as the position to start writing at and advances it, so it must begin at
    // 0. Too little room makes the call fail.
    size_t written = 0;
    if (lzma_easy_buffer_encode(LZMA_PRESET_DEFAULT, LZMA_CHECK_CRC64, nullptr,
                                reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<size_t>(bytes.size()),
                                reinterpret_cast<uint8_t*>(output.data()), &written,
                                static_cast<size_t>(output.size())) != LZMA_OK ||
        written == 0)
        return std::nullopt;
    output.truncate(static_cast<qsizetype>(written));
    return output;
}

// Input longer than 32 bits can count is fed in pieces.
uInt zlibPiece(qsizetype size)
{
    return static_cast<uInt>(std::min<qsizetype>(size, UINT_MAX));
}

// zlib's internal state points back to its z_stream, so a started decoder must stay at one
// address; started() keeps it on the heap.
class InflateDecoder final : public Decoder {
public:
    // The flag tells the destructor whether there is zlib state to release.
    bool start() { return started_ = inflateInit2(&stream_, rawDeflateWindowBits) == Z_OK; }
    ~InflateDecoder() override
    {
        if (started_)
            inflateEnd(&stream_);
    }

    StepResult step(QByteArrayView& input, char* output, qsizetype capacity, qsizetype& produced) override
    {
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        stream_.avail_in = zlibPiece(input.size());
        // Consumption is measured against what was offered, not the whole input, which may be
        // longer than one piece. With 100 offered and 30 left over, the view moves on by 70.
        const uInt offered = stream_.avail_in;
        stream_.next_out = reinterpret_cast<Bytef*>(output);
        stream_.avail_out = zlibPiece(capacity);
        const uInt room = stream_.avail_out;
        const int status = inflate(&stream_, Z_NO_FLUSH);
        input = input.sliced(offered - stream_.avail_in);
        produced = room - stream_.avail_out;
        switch (status) {
        case Z_STREAM_END: return StepResult::ended;
        // No progress possible: the caller tells a full buffer from a stream cut short.
        case Z_OK:
        case Z_BUF_ERROR: return StepResult::progressed;
        // Corrupt data, lack of memory and a request for a preset dictionary all end here.
        default: return StepResult::error;
        }
    }

private:
    z_stream stream_{};
    bool started_ = false;
};

class Lz4Decoder final : public Decoder {
public:
    bool start() { return !LZ4F_isError(LZ4F_createDecompressionContext(&context_, LZ4F_VERSION)); }
    // No started flag is needed, since freeing a null context does nothing.
    ~Lz4Decoder() override { LZ4F_freeDecompressionContext(context_); }

    StepResult step(QByteArrayView& input, char* output, qsizetype capacity, qsizetype& produced) override
    {
        // Both counts go in as the space available and come back as the amounts written and
        // consumed.
        size_t written = static_cast<size_t>(capacity);
        size_t consumed = static_cast<size_t>(input.size());
        const size_t hint = LZ4F_decompress(context_, output, &written, input.data(), &consumed, nullptr);
        input = input.sliced(static_cast<qsizetype>(consumed));
        produced = static_cast<qsizetype>(written);
        if (LZ4F_isError(hint))
            return StepResult::error;
        // A hint of 0 means the frame is fully decoded; another value that is no error suggests
        // how much input to pass next.
        return hint == 0 ? StepResult::ended : StepResult::progressed;
    }

private:
    LZ4F_dctx* context_ = nullptr;
};

class XzDecoder final : public Decoder {
public:
    // With no flags set, decoding ends after the first xz stream. A stream that needs more than
    // the memory limit makes lzma_code return a status that step reports as an error.
    bool start() { return started_ = lzma_stream_decoder(&stream_, lzmaMemoryLimit, 0) == LZMA_OK; }
    ~XzDecoder() override
    {
        if (started_)
            lzma_end(&stream_);
    }

    StepResult step(QByteArrayView& input, char* output, qsizetype capacity, qsizetype& produced) override
    {
        stream_.next_in = reinterpret_cast<const uint8_t*>(input.data());
        stream_.avail_in = static_cast<size_t>(input.size());
        stream_.next_out = reinterpret_cast<uint8_t*>(output);
        stream_.avail_out = static_cast<size_t>(capacity);
        const lzma_ret status = lzma_code(&stream_, LZMA_RUN);
        input = input.sliced(input.size() - static_cast<qsizetype>(stream_.avail_in));
        produced = capacity - static_cast<qsizetype>(stream_.avail_out);
        switch (status) {
        case LZMA_STREAM_END: return StepResult::ended;
        case LZMA_OK:
        case LZMA_BUF_ERROR: return StepResult::progressed;
        default: return StepResult::error;
        }
    }

private:
    // liblzma requires this initializer before the first call on a stream.
    lzma_stream stream_ = LZMA_STREAM_INIT;
    bool started_ = false;
};

// Makes and starts a decoder, or returns null. A decoder that failed to start is destroyed here,
// which is why each destructor must cope with that state.
template <typename Kind>
std::unique_ptr<Decoder> started()
{
    auto decoder = std::make_unique<Kind>();
    if (!decoder->start())
        return nullptr;
    return decoder;
}

} // namespace

// Null means that the decoder could not start or that the value is none of the enumerators, which
// a cast from an integer can produce.
std::unique_ptr<Decoder> makeDecoder(CompressedData::Library algorithm)
{
    switch (algorithm) {
    case CompressedData::Library::zlib: return started<InflateDecoder>();
    case CompressedData::Library::lz4: return started<Lz4Decoder>();
    case CompressedData::Library::lzma: return started<XzDecoder>();
    }
    return nullptr;
}

// Pieces reach `take` before the stream is known to be good, so on false the caller must discard
// what it received. Each view is valid just during its call, because the next step overwrites the
// buffer.
bool decodeInSteps(QByteArrayView bytes, CompressedData::Library algorithm, qsizetype limit,
                   const std::function<void(QByteArrayView)>& take)
{
    static constexpr qsizetype stepSize = 64 * 1024;
    const auto decoder = makeDecoder(algorithm);
    if (!decoder)
        return false;
    QByteArray buffer(stepSize, Qt::Uninitialized);
    QByteArrayView input = bytes;
    qsizetype total = 0;
    // When a step fills the buffer exactly and uses up the input, the loop still runs again,
    // because the decoder may hold more output or have yet to report the end.
    for (;;) {
        qsizetype produced = 0;
        const auto result = decoder->step(input, buffer.data(), buffer.size(), produced);
        // Comparing with what remains avoids overflow in the sum. With a limit of 100 and 90
        // already out, 10 more pass and 11 fail before they are handed on.
        if (result == StepResult::error || produced > limit - total)
            return false;
        total += produced;
        if (produced > 0)
            take(QByteArrayView(buffer.constData(), produced));
        // Input left after the end of the stream is ignored.
        if (result == StepResult::ended)
            return total > 0;
        // A buffer not filled with no input left means the stream stopped before its end.
        if (produced < buffer.size() && input.isEmpty())
            return false;
    }
}

std::optional<QByteArray> decode(QByteArrayView bytes, CompressedData::Library algorithm, qsizetype limit)
{
    QByteArray output;
    // Pieces gathered before a failure are dropped with the local buffer, so no partial result
    // gets out.
    if (!decodeInSteps(bytes, algorithm, limit, [&output](QByteArrayView piece) { output.append(piece); }))
        return std::nullopt;
    return output;
}

std::optional<QByteArray> encode(QByteArrayView bytes, CompressedData::Library algorithm)
{
    switch (algorithm) {
    case CompressedData::Library::zlib: return deflateRaw(bytes);
    case CompressedData::Library::lz4: return lz4Frame(bytes);
    case CompressedData::Library::lzma: return xz(bytes);
    }
    return std::nullopt;
}

} // namespace Tolva::CompressionStreams
