/*
 * Decodes a file's best audio stream into interleaved floats at a chosen rate and channel count.
 * The constructor opens and checks the stream or throws; after that a caller may drop leading
 * frames, then seek, then call decodeMore() until it returns false. decodeMore() moves packets
 * through the codec, cuts frames against two limits counted in source frames, skipUntil_ at the
 * front and endSourceFrame_ at the back, and passes what remains to convert(), which appends to
 * the caller's vector. Times are measured from origin_, so dropping must come before seeking.
 */
#include "TolvaCore/Playback/Engine/ItemDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace Tolva {

// A swresample context together with the settings it was built for, so that matches() can tell
// whether it still fits. It is shared so that one decoder can take it over from another.
struct ItemDecoder::Resampler {
    SwrContext* context = nullptr;
    int inRate = 0;
    AVSampleFormat inFormat = AV_SAMPLE_FMT_NONE;
    AVChannelLayout inLayout{};
    int outRate = 0;
    int outChannels = 0;
    ~Resampler()
    {
        swr_free(&context);
        av_channel_layout_uninit(&inLayout);
    }
    bool matches(int rate, AVSampleFormat format, const AVChannelLayout& layout, int outputRate, int channels) const
    {
        return context && inRate == rate && inFormat == format && av_channel_layout_compare(&inLayout, &layout) == 0
               && outRate == outputRate && outChannels == channels;
    }
};

// Owns the FFmpeg objects. As an already built member it is destroyed even when the ItemDecoder
// constructor throws, so the failure paths there need no cleanup of their own.
struct ItemDecoder::Handles {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int stream = -1;
    ~Handles()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

namespace {
// A mono song goes to the left and the right at full level, as its dual-mono stereo copy plays and as
// loudness tools measure it; swresample would put it 3 dB lower on each side.
bool playMonoAsDualMono(SwrContext* context, int inputChannels, int outputChannels)
{
    // True means that nothing went wrong, so a layout that needs no special matrix also returns
    // true.
    if (inputChannels != 1 || outputChannels < 2)
        return true;
    // One gain per output for the single input: six outputs get 1, 1, 0, 0, 0, 0. swresample takes
    // a matrix only before swr_init, so convert() calls this between allocation and init.
    std::vector<double> matrix(static_cast<std::size_t>(outputChannels), 0.0);
    matrix[0] = matrix[1] = 1.0;
    return swr_set_matrix(context, matrix.data(), 1) >= 0;
}

DecodeError failure(DecodeErrorCode code, const QString& path, const QString& what)
{
    return DecodeError(code, QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), what));
}
} // namespace

ItemDecoder::ItemDecoder(const QString& path, int outputRate, int outputChannels,
                         std::optional<std::int64_t> endSourceFrame, std::shared_ptr<Resampler> previousResampler)
    : handles_(std::make_unique<Handles>()), outputRate_(outputRate), outputChannels_(outputChannels),
      endSourceFrame_(endSourceFrame)
{
    // This level is global to FFmpeg in the process, not a setting of this decoder.
    av_log_set_level(AV_LOG_QUIET);
    if (!QFileInfo::exists(path))
        throw failure(DecodeErrorCode::missingFile, path, QStringLiteral("the file is missing"));
    if (avformat_open_input(&handles_->format, path.toUtf8().constData(), nullptr, nullptr) < 0)
        throw failure(DecodeErrorCode::unreadable, path, QStringLiteral("the file cannot be read"));
    if (avformat_find_stream_info(handles_->format, nullptr) < 0)
        throw failure(DecodeErrorCode::unreadable, path, QStringLiteral("the file's streams cannot be read"));
    const AVCodec* codec = nullptr;
    handles_->stream = av_find_best_stream(handles_->format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (handles_->stream < 0 || !codec)
        throw failure(DecodeErrorCode::noAudio, path, QStringLiteral("the file holds no playable audio"));
    AVStream* stream = handles_->format->streams[handles_->stream];
    handles_->codec = avcodec_alloc_context3(codec);
    if (!handles_->codec || avcodec_parameters_to_context(handles_->codec, stream->codecpar) < 0
        || avcodec_open2(handles_->codec, codec, nullptr) < 0)
        throw failure(DecodeErrorCode::decoderFailed, path, QStringLiteral("the audio cannot be decoded"));
    sourceRate_ = handles_->codec->sample_rate;
    if (sourceRate_ <= 0)
        throw failure(DecodeErrorCode::noAudio, path, QStringLiteral("the audio has no sample rate"));
    if (handles_->format->duration > 0)
        duration_ = double(handles_->format->duration) / AV_TIME_BASE;
    // Timestamps count from the stream's start, which includes an encoder delay FFmpeg has removed.
    if (stream->start_time != AV_NOPTS_VALUE)
        origin_ = stream->start_time;
    // Not checked here: convert() compares it with the first frame and builds a new one if it does
    // not fit. A context that fits goes on without a fresh init, along with samples it still
    // holds.
    resampler_ = std::move(previousResampler);
}

ItemDecoder::~ItemDecoder() = default;

// Call before seek() and before decoding: it moves the origin that seek() reckons from, and it
// would overwrite the skip target a seek has set.
void ItemDecoder::dropLeadingFrames(std::int64_t frames)
{
    if (frames <= 0)
        return;
    // Time then counts from the music's first frame, so a seek and the end frame count from there too.
    const AVStream* stream = handles_->format->streams[handles_->stream];
    origin_ += av_rescale_q(frames, AVRational{1, sourceRate_}, stream->time_base);
    // With 2112 frames to drop, timestamps from 0 and frames of 1024, the first frames start at
    // −2112, −1088 and −64: two are dropped whole and the third loses 64 samples.
    skipUntil_ = 0;
}

bool ItemDecoder::seek(double seconds)
{
    // Zero or less leaves the position as it is and reports success, which suits a decoder still
    // at its start.
    if (seconds <= 0)
        return true;
    const AVStream* stream = handles_->format->streams[handles_->stream];
    // A few frames before the time are decoded and dropped: the first frames after a jump lack what an
    // MP3's bit reservoir or an AAC frame's overlap takes from the frames before them.
    const int frameSize = handles_->codec->frame_size > 0 ? handles_->codec->frame_size : 1152;
    // For MP3 frames of 1152 samples at 44100 Hz this is 3456 samples, about 0.078 s.
    const double preroll = 3.0 * frameSize / sourceRate_;
    const std::int64_t target = origin_
        + av_rescale_q(static_cast<std::int64_t>(std::max(seconds - preroll, 0.0) * AV_TIME_BASE), AV_TIME_BASE_Q,
                       stream->time_base);
    if (av_seek_frame(handles_->format, handles_->stream, target, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    avcodec_flush_buffers(handles_->codec);
    // The seek lands on a packet at or before the time: what comes before it is dropped on decoding.
    skipUntil_ = static_cast<std::int64_t>(std::llround(seconds * sourceRate_));
    // Counts from the song's start, not from the seek, so the end frame still applies: a seek to
    // 10 s at 44100 Hz sets 441000.
    sourceFramesDone_ = *skipUntil_;
    return true;
}

// Appends to out and leaves what is already there. The format, rate and layout come from the
// current frame, so it must not be unreferenced before this returns; data may point past the
// frame's first samples.
bool ItemDecoder::convert(const std::uint8_t** data, int frames, std::vector<float>& out)
{
    AVFrame* frame = handles_->frame;
    const auto format = static_cast<AVSampleFormat>(frame->format);
    // Checked for each frame, so a stream that changes its format midway gets a new context.
    if (!resampler_ || !resampler_->matches(frame->sample_rate, format, frame->ch_layout, outputRate_, outputChannels_)) {
        auto fresh = std::make_shared<Resampler>();
        AVChannelLayout outLayout{};
        av_channel_layout_default(&outLayout, outputChannels_);
        if (swr_alloc_set_opts2(&fresh->context, &outLayout, AV_SAMPLE_FMT_FLT, outputRate_, &frame->ch_layout, format,
                                frame->sample_rate, 0, nullptr) < 0
            || !playMonoAsDualMono(fresh->context, frame->ch_layout.nb_channels, outputChannels_)
            || swr_init(fresh->context) < 0)
            return false;
        fresh->inRate = frame->sample_rate;
        fresh->inFormat = format;
        av_channel_layout_copy(&fresh->inLayout, &frame->ch_layout);
        fresh->outRate = outputRate_;
        fresh->outChannels = outputChannels_;
        resampler_ = std::move(fresh);
    }
    // An upper bound that includes samples swresample has buffered. The vector is grown to it and
    // then cut to what was produced; on an error that is nothing, and the vector has its old
    // length again.
    const int capacity = swr_get_out_samples(resampler_->context, frames);
    if (capacity <= 0)
        return true;
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(capacity * outputChannels_));
    auto* target = reinterpret_cast<std::uint8_t*>(out.data() + start);
    const int produced = swr_convert(resampler_->context, &target, capacity, data, frames);
    out.resize(start + static_cast<std::size_t>(std::max(produced, 0) * outputChannels_));
    return produced >= 0;
}

// Returns true once at least one sample has been appended and false at the end. Each pass first
// asks the codec for a frame and reads a packet only when the codec wants more input.
bool ItemDecoder::decodeMore(std::vector<float>& out)
{
    const std::size_t before = out.size();
    while (out.size() == before) {
        if (endSourceFrame_ && sourceFramesDone_ >= *endSourceFrame_)
            return false;
        const int received = avcodec_receive_frame(handles_->codec, handles_->frame);
        if (received == 0) {
            AVFrame* frame = handles_->frame;
            int offset = 0;
            if (skipUntil_) {
                const AVStream* stream = handles_->format->streams[handles_->stream];
                const std::int64_t pts = frame->best_effort_timestamp;
                // A frame without a timestamp is taken to start exactly at the target, so nothing
                // of it is dropped and the skipping ends.
                const std::int64_t start = pts == AV_NOPTS_VALUE
                                               ? *skipUntil_
                                               : av_rescale_q(pts - origin_, stream->time_base, AVRational{1, sourceRate_});
                offset = static_cast<int>(std::clamp<std::int64_t>(*skipUntil_ - start, 0, frame->nb_samples));
                // A frame wholly before the target has offset equal to its length; the target then
                // stays set for the next one.
                if (offset < frame->nb_samples)
                    skipUntil_.reset();
            }
            int frames = frame->nb_samples - offset;
            if (endSourceFrame_)
                frames = static_cast<int>(std::min<std::int64_t>(frames, *endSourceFrame_ - sourceFramesDone_));
            // Counts the frame's full remainder, not the part kept. With an end of 1000000, 999500
            // done and a frame of 1024, 500 are kept and the count becomes 1000524, so the next
            // pass stops.
            sourceFramesDone_ += frame->nb_samples - offset;
            const int channels = frame->ch_layout.nb_channels;
            std::vector<const std::uint8_t*> planes(static_cast<std::size_t>(std::max(channels, 1)));
            const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format));
            const int bytes = av_get_bytes_per_sample(static_cast<AVSampleFormat>(frame->format));
            // Planar audio has one pointer per channel, interleaved audio a single one whose step
            // covers all channels: skipping 64 frames of 16-bit stereo moves each planar pointer
            // by 128 bytes, but the interleaved one by 256.
            for (int p = 0; p < (planar ? channels : 1); ++p)
                planes[static_cast<std::size_t>(p)] = frame->extended_data[p] + static_cast<std::ptrdiff_t>(offset) * bytes * (planar ? 1 : channels);
            const bool converted = frames <= 0 || convert(planes.data(), frames, out);
            av_frame_unref(frame);
            if (!converted)
                throw DecodeError(DecodeErrorCode::decoderFailed, QStringLiteral("the audio cannot be converted"));
            // The loop condition decides whether to go on: a frame that was dropped, or that
            // swresample kept back, has added nothing yet.
            continue;
        }
        if (received == AVERROR_EOF)
            return false;
        if (received != AVERROR(EAGAIN)) {
            // A damaged frame: skip it, but give up on a stream that yields nothing but damage.
            if (++consecutiveErrors_ > 64)
                throw DecodeError(DecodeErrorCode::decoderFailed, QStringLiteral("the audio is damaged"));
            continue;
        }
        if (draining_)
            return false;
        const int read = av_read_frame(handles_->format, handles_->packet);
        // A failed read counts as the end of the input, not only a true end of file. The null
        // packet then makes the codec release the frames it holds back, and the loop collects them
        // until AVERROR_EOF.
        if (read < 0) {
            draining_ = true;
            avcodec_send_packet(handles_->codec, nullptr);
            continue;
        }
        if (handles_->packet->stream_index == handles_->stream) {
            const int sent = avcodec_send_packet(handles_->codec, handles_->packet);
            // Shares its counter with the receive errors above; the 65th without output in between
            // throws. The packet is released first because the throw skips the release below.
            if (sent < 0 && sent != AVERROR(EAGAIN) && ++consecutiveErrors_ > 64) {
                av_packet_unref(handles_->packet);
                throw DecodeError(DecodeErrorCode::decoderFailed, QStringLiteral("the audio is damaged"));
            }
        }
        av_packet_unref(handles_->packet);
    }
    // Reset only when audio came out, so scattered damage in a long song never adds up to the
    // limit.
    consecutiveErrors_ = 0;
    return true;
}

} // namespace Tolva
