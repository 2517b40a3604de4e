// Tone files of every format, cut from one continuous signal, for the gapless and engine tests.
#include "ToneFiles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace PlaybackTesting {

namespace {
// Encodes a stereo sine to FLAC, MP3 or AAC with FFmpeg and, on request, tags the result through
// TagLib. writeTone opens the muxer and the encoder, fills one frame at a time from toneSample,
// writes out the packets that are ready after each, then flushes the encoder and writes the
// trailer. Samples are computed from their index in the whole signal, so two files cut from
// adjoining ranges join without a step in the wave. FFmpeg statuses passed to check throw when
// negative. The tag comes last because TagLib opens the finished file by its path.
void check(int status, const char* what)
{
    if (status < 0)
        throw std::runtime_error(std::string("tone file: ") + what);
}

// Pads with zeros to at least the given digits, in upper case: hex(1024, 8) gives 00000400. A
// 64-bit value needs at most 16 digits, so the buffer has room for the widths used here.
std::string hex(std::int64_t value, int digits)
{
    char text[32];
    std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}
} // namespace

void writeTone(const QString& path, const char* encoderName, std::int64_t first, std::int64_t count, double hertz,
               double amplitude, bool iTunSMPB)
{
    const QByteArray file = path.toUtf8();
    AVFormatContext* format = nullptr;
    // With no format named, FFmpeg picks the container from the path's extension, so the extension
    // has to suit the encoder.
    check(avformat_alloc_output_context2(&format, nullptr, nullptr, file.constData()), "format");
    const AVCodec* codec = avcodec_find_encoder_by_name(encoderName);
    if (!codec)
        throw std::runtime_error("tone file: no encoder");
    AVStream* stream = avformat_new_stream(format, nullptr);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->sample_rate = 44100;
    av_channel_layout_default(&context->ch_layout, 2);
    // These two encoders take one float plane per channel, while FLAC gets interleaved 16-bit
    // samples and, being lossless, no bit rate.
    const bool planar = std::string(encoderName) == "libmp3lame" || std::string(encoderName) == "aac";
    context->sample_fmt = planar ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
    context->bit_rate = planar ? 256000 : 0;
    context->time_base = AVRational{1, 44100};
    check(avcodec_open2(context, codec, nullptr), "open encoder");
    // Copied only after the encoder is open, because opening it fills in the extradata the
    // container header needs.
    check(avcodec_parameters_from_context(stream->codecpar, context), "parameters");
    // Only a wish: the muxer may choose another time base while writing the header, which is why
    // drain rescales.
    stream->time_base = context->time_base;
    check(avio_open(&format->pb, file.constData(), AVIO_FLAG_WRITE), "open file");
    AVDictionary* options = nullptr;
    // An edit list counted in the movie's default milliseconds could not end on a sample; iTunes counts
    // in samples.
    if (std::string(encoderName) == "aac")
        av_dict_set(&options, "movie_timescale", "44100", 0);
    // Without an edit list, the iTunSMPB tag is the only one of the two that states the trim.
    if (iTunSMPB)
        av_dict_set(&options, "use_editlist", "0", 0);
    // The status is kept so that the options are freed before check can throw.
    const int written = avformat_write_header(format, &options);
    av_dict_free(&options);
    check(written, "header");

    AVPacket* packet = av_packet_alloc();
    // Writes packets until the encoder wants more input or, after the flush, has no more. The
    // muxer takes over each packet's data and leaves the packet blank for reuse.
    auto drain = [&] {
        while (avcodec_receive_packet(context, packet) == 0) {
            av_packet_rescale_ts(packet, context->time_base, stream->time_base);
            packet->stream_index = stream->index;
            check(av_interleaved_write_frame(format, packet), "write");
        }
    };
    // A frame size of 0 means the encoder accepts any length. With 1024, a count of 10000 gives
    // nine full frames and a last one of 784.
    const int frameSize = context->frame_size > 0 ? context->frame_size : 4096;
    AVFrame* frame = av_frame_alloc();
    for (std::int64_t done = 0; done < count;) {
        const int n = static_cast<int>(std::min<std::int64_t>(frameSize, count - done));
        // Set again each round because av_frame_unref below clears the frame; av_frame_get_buffer
        // needs the length, format and layout to size the planes.
        frame->nb_samples = n;
        frame->format = context->sample_fmt;
        av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
        frame->sample_rate = 44100;
        check(av_frame_get_buffer(frame, 0), "frame");
        for (int i = 0; i < n; ++i) {
            const double x = toneSample(first + done + i, hertz, amplitude);
            if (planar) {
                reinterpret_cast<float*>(frame->data[0])[i] = static_cast<float>(x);
                reinterpret_cast<float*>(frame->data[1])[i] = static_cast<float>(x);
            } else {
                // Scaled so that 1.0 becomes 32767; 0.5 gives 16383.5, which rounds to 16384. Left
                // and right sit side by side at 2i and 2i + 1.
                const auto s = static_cast<std::int16_t>(std::lround(x * 32767.0));
                reinterpret_cast<std::int16_t*>(frame->data[0])[2 * i] = s;
                reinterpret_cast<std::int16_t*>(frame->data[0])[2 * i + 1] = s;
            }
        }
        // Timestamps count samples from the start of this file, whatever first is.
        frame->pts = done;
        check(avcodec_send_frame(context, frame), "encode");
        av_frame_unref(frame);
        drain();
        done += n;
    }
    // A null frame tells the encoder that the input has ended, so the next drain gets the packets
    // it was holding back.
    check(avcodec_send_frame(context, nullptr), "flush");
    drain();
    check(av_write_trailer(format), "trailer");
    // Read before the context is freed, since the tag below needs it.
    const int delay = context->initial_padding;
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avio_closep(&format->pb);
    avformat_free_context(format);
    if (iTunSMPB) {
        // Rounds up to whole AAC frames of 1024. A count of 44100 with a delay of 1024 gives
        // 46080, leaving 956 samples of padding at the end (3BC in the tag).
        const std::int64_t padded = (count + delay + 1023) / 1024 * 1024;
        const std::string value = " 00000000 " + hex(delay, 8) + " " + hex(padded - count - delay, 8) + " "
                                  + hex(count, 16) + " 00000000 00000000";
        TagLib::MP4::File tagged(file.constData());
        tagged.tag()->setItem("----:com.apple.iTunes:iTunSMPB", TagLib::MP4::Item(TagLib::StringList(value)));
        if (!tagged.save())
            throw std::runtime_error("tone file: iTunSMPB");
    }
}

} // namespace PlaybackTesting
