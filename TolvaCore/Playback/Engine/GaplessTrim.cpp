/*
 * Finds where a lossy file's music ends, trying the cheapest and most exact source first.
 * compute() opens the file and turns away codecs that do not pad, then asks the MP4 boxes, then
 * looks for padding the demuxer has declared, and only then decodes the tail. That last path goes
 * through lastSoundTime(), whose result fromTailSilence() checks and turns into an end frame. An
 * empty result means that no trim is known, whether the file could not be opened or nothing usable
 * was found.
 */
#include "TolvaCore/Playback/Engine/GaplessTrim.h"

#include "TolvaCore/Playback/Engine/Mp4Gapless.h"

#include <QStringList>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>
#include <string>
#include <string_view>

namespace Tolva {

namespace {
bool isPaddedLossy(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_AAC:
    case AV_CODEC_ID_MP1:
    case AV_CODEC_ID_MP2:
    case AV_CODEC_ID_MP3:
        return true;
    default:
        return false;
    }
}

bool isMp4(const AVFormatContext* format)
{
    // FFmpeg names this demuxer by a comma-separated list of formats, so the name is searched for
    // "mp4" rather than compared with it.
    return format->iformat && std::string_view(format->iformat->name).find("mp4") != std::string_view::npos;
}

// Closes the file on each early return of compute(); avformat_close_input accepts a pointer that
// is still null, as after a failed open.
struct Input {
    AVFormatContext* format = nullptr;
    ~Input() { avformat_close_input(&format); }
};

// The time of the last sample louder than 0.001 within the last two seconds; none when all is quiet.
std::optional<double> lastSoundTime(AVFormatContext* format, int streamIndex, double duration, int& sampleRate)
{
    AVStream* stream = format->streams[streamIndex];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return std::nullopt;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::optional<double> last;
    const double start = std::max(duration - 2.0, 0.0);
    if (avcodec_parameters_to_context(context, stream->codecpar) >= 0 && avcodec_open2(context, codec, nullptr) >= 0) {
        // With stream −1 the time is in AV_TIME_BASE units. The seek may land well before start,
        // which is why sounds are checked against start again below.
        av_seek_frame(format, -1, static_cast<std::int64_t>(start * AV_TIME_BASE), AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(context);
        auto drain = [&] {
            while (avcodec_receive_frame(context, frame) == 0) {
                sampleRate = frame->sample_rate;
                const int channels = frame->ch_layout.nb_channels;
                const double frameStart = frame->best_effort_timestamp == AV_NOPTS_VALUE
                                              ? 0
                                              : double(frame->best_effort_timestamp) * av_q2d(stream->time_base);
                // Walks backwards, so the first loud sample met is the frame's last and the rest
                // of the frame need not be read.
                for (int i = frame->nb_samples - 1; i >= 0; --i) {
                    bool loud = false;
                    for (int c = 0; c < channels && !loud; ++c) {
                        float x = 0;
                        if (frame->format == AV_SAMPLE_FMT_FLTP)
                            x = reinterpret_cast<const float*>(frame->extended_data[c])[i];
                        else if (frame->format == AV_SAMPLE_FMT_FLT)
                            x = reinterpret_cast<const float*>(frame->extended_data[0])[i * channels + c];
                        else if (frame->format == AV_SAMPLE_FMT_S16P)
                            x = reinterpret_cast<const std::int16_t*>(frame->extended_data[c])[i] / 32768.0f;
                        else if (frame->format == AV_SAMPLE_FMT_S16)
                            x = reinterpret_cast<const std::int16_t*>(frame->extended_data[0])[i * channels + c] / 32768.0f;
                        loud = std::fabs(x) > 0.001f;
                    }
                    if (loud) {
                        // The sample's place within the frame is added to the frame's time: sample
                        // 441 at 44100 Hz lies 0.01 s after frameStart.
                        const double t = frameStart + double(i) / frame->sample_rate;
                        if (t >= start - 0.05 && (!last || t > *last))
                            last = t;
                        break;
                    }
                }
                av_frame_unref(frame);
            }
        };
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == streamIndex && avcodec_send_packet(context, packet) >= 0)
                drain();
            av_packet_unref(packet);
        }
        // A null packet tells the decoder that the input is over, so it hands out the frames it
        // still holds. Without this the very end of the song would go unheard and the tail would
        // seem longer.
        avcodec_send_packet(context, nullptr);
        drain();
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return last;
}
} // namespace

QString rawValue(GaplessTrim::Source source)
{
    return source == GaplessTrim::Source::packetTable ? QStringLiteral("packetTable") : QStringLiteral("silenceDetection");
}

std::optional<GaplessTrim> GaplessTrim::fromTailSilence(double tail, double duration, double sampleRate)
{
    // Written as negated comparisons so that a NaN, which fails each comparison, is rejected too.
    // The upper bound on the rate is the largest 32-bit int.
    if (!(sampleRate > 0 && sampleRate <= 2147483647.0) || !(duration > 0) || !(tail >= 0.005 && tail <= 1.0)
        || !(duration - tail > 0))
        return std::nullopt;
    GaplessTrim trim;
    trim.endTimeSeconds = duration - tail;
    // A 200 s song at 44100 Hz with a tail of 0.05 s ends at 199.95 s, which is frame 8817795.
    trim.endFrame = static_cast<std::int64_t>(std::llround(trim.endTimeSeconds * std::round(sampleRate)));
    trim.tailSilence = tail;
    trim.source = Source::silenceDetection;
    return trim;
}

std::optional<GaplessTrim> GaplessTrim::compute(const QString& path, double duration)
{
    Input input;
    if (avformat_open_input(&input.format, path.toUtf8().constData(), nullptr, nullptr) < 0
        || avformat_find_stream_info(input.format, nullptr) < 0)
        return std::nullopt;
    const int streamIndex = av_find_best_stream(input.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (streamIndex < 0)
        return std::nullopt;
    const AVCodecParameters* parameters = input.format->streams[streamIndex]->codecpar;
    if (!isPaddedLossy(parameters->codec_id))
        return std::nullopt;
    // When the boxes yield no trim, an MP4 goes on to the same checks as the other formats.
    if (isMp4(input.format))
        if (auto trim = mp4GaplessTrim(path, *input.format, streamIndex))
            return trim;
    // Gapless information the demuxer found shows as skip samples on the first packet or as padding.
    bool declared = parameters->initial_padding > 0 || parameters->trailing_padding > 0;
    AVPacket* packet = av_packet_alloc();
    // Other streams' packets may come first, so up to eight are read. Setting i to 8 ends the loop
    // at the first audio packet, whether or not it carries skip samples.
    for (int i = 0; i < 8 && !declared && av_read_frame(input.format, packet) >= 0; ++i) {
        if (packet->stream_index == streamIndex) {
            declared = av_packet_get_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, nullptr) != nullptr;
            i = 8;
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    // endFrame stays empty here because the decoder does the trimming; the end time is simply the
    // whole duration. The silences are for information, in seconds: 1105 padding samples at 44100
    // Hz make about 0.025.
    if (declared) {
        GaplessTrim trim;
        trim.endTimeSeconds = duration;
        trim.headSilence = double(parameters->initial_padding) / std::max(parameters->sample_rate, 1);
        trim.tailSilence = double(parameters->trailing_padding) / std::max(parameters->sample_rate, 1);
        return trim;
    }
    if (!(duration > 0) || !std::isfinite(duration))
        return std::nullopt;
    // Set only by a decoded frame, so a value still at 0 means that nothing was decoded.
    int sampleRate = 0;
    const auto last = lastSoundTime(input.format, streamIndex, duration, sampleRate);
    if (!last || sampleRate <= 0)
        return std::nullopt;
    return fromTailSilence(duration - *last, duration, sampleRate);
}

} // namespace Tolva
