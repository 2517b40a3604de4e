/*
 * Converts the best audio stream of a media file to AAC in an M4A file with FFmpeg. The
 * Converter's constructor opens the source, both codecs, the output and the resampler, and run
 * then moves the data. Packets are decoded, resampled to the encoder's format and gathered in a
 * FIFO, from which drain cuts frames of the size the encoder takes; encode writes the resulting
 * packets. At the end each stage is flushed in that same order. Errors leave as exceptions, and
 * the owning pointers release whatever was opened so far.
 */
#include "WatchTransfer/Audio/AacConversion.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <memory>

namespace Tolva::AacConversion {

namespace {

// Owners of FFmpeg's objects, each released by its own call.
struct InputCloser {
    // FFmpeg's call nulls the pointer it is given the address of; here that is only the parameter,
    // which unique_ptr does not look at again.
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct OutputCloser {
    void operator()(AVFormatContext* context) const
    {
        // avformat_free_context does not close the file, so that comes first. After a finished run
        // pb is already null and this is skipped.
        if (context->pb)
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
struct CodecCloser {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct ResamplerCloser {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct FifoCloser {
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};
struct FrameCloser {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketCloser {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;
using Output = std::unique_ptr<AVFormatContext, OutputCloser>;
using Codec = std::unique_ptr<AVCodecContext, CodecCloser>;
using Resampler = std::unique_ptr<SwrContext, ResamplerCloser>;
using Fifo = std::unique_ptr<AVAudioFifo, FifoCloser>;
using Frame = std::unique_ptr<AVFrame, FrameCloser>;
using Packet = std::unique_ptr<AVPacket, PacketCloser>;

[[noreturn]] void fail(ErrorCode code, const char* what, int status = 0)
{
    // FFmpeg reports errors as negative numbers; only for those is its own text added after a
    // colon.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (status < 0)
        av_strerror(status, text, sizeof text);
    throw Error(code, QString::fromLatin1(what) + (status < 0 ? QStringLiteral(": ") + QString::fromUtf8(text) : QString()));
}

void check(int status, const char* what)
{
    if (status < 0)
        fail(ErrorCode::failed, what, status);
}

// The rate nearest above (or the highest) among those the encoder lists, the source's when listed.
int encoderRate(const AVCodec* encoder, int sourceRate)
{
    if (!encoder->supported_samplerates)
        return sourceRate;
    // The list ends with a zero. An unlisted source rate gets the highest listed rate that does
    // not exceed it: with 44100 and 48000 listed, 50000 becomes 48000. Sources under 8000 are
    // compared as 8000, and 44100 is used when nothing fits.
    int best = 0;
    for (const int* rate = encoder->supported_samplerates; *rate; ++rate) {
        if (*rate == sourceRate)
            return sourceRate;
        if (*rate > best && *rate <= std::max(sourceRate, 8000))
            best = *rate;
    }
    return best > 0 ? best : 44100;
}

void fillTag(AVDictionary** target, const AVFormatContext& input, const AVStream& stream, const char* key,
             const std::optional<QString>& fallback)
{
    // The container's tag comes before the stream's, and the caller's value is used when the tag
    // found is missing or empty. The stream is asked only when the container has no entry at all,
    // not when its entry is empty.
    const AVDictionaryEntry* entry = av_dict_get(input.metadata, key, nullptr, 0);
    if (!entry)
        entry = av_dict_get(stream.metadata, key, nullptr, 0);
    if (entry && entry->value[0] != '\0')
        av_dict_set(target, key, entry->value, 0);
    else if (fallback && !fallback->isEmpty())
        av_dict_set(target, key, fallback->toUtf8().constData(), 0);
}

class Converter {
public:
    Converter(const QString& source, const QString& destination, const Tags& tags, qint64 bitRate)
    {
        AVFormatContext* opened = nullptr;
        if (avformat_open_input(&opened, QFile::encodeName(source).constData(), nullptr, nullptr) < 0)
            fail(ErrorCode::unsupported, "the file cannot be opened as media");
        // A failed open has already freed its context, so ownership is taken only after success.
        input_.reset(opened);
        if (avformat_find_stream_info(input_.get(), nullptr) < 0)
            fail(ErrorCode::unsupported, "the file's streams cannot be read");
        const AVCodec* decoder = nullptr;
        streamIndex_ = av_find_best_stream(input_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        if (streamIndex_ < 0 || !decoder)
            fail(ErrorCode::unsupported, "the file holds no audio that can be decoded");
        const AVStream& stream = *input_->streams[streamIndex_];
        decoder_.reset(avcodec_alloc_context3(decoder));
        check(avcodec_parameters_to_context(decoder_.get(), stream.codecpar), "decoder parameters");
        if (avcodec_open2(decoder_.get(), decoder, nullptr) < 0)
            fail(ErrorCode::unsupported, "the audio's decoder cannot open");
        // Some streams give only a channel count; the usual layout for that count is then assumed,
        // so the resampler knows which channel is which.
        if (decoder_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&decoder_->ch_layout, decoder_->ch_layout.nb_channels);

        const AVCodec* encoder = avcodec_find_encoder_by_name("aac");
        if (!encoder)
            fail(ErrorCode::unsupported, "FFmpeg has no AAC encoder");
        encoder_.reset(avcodec_alloc_context3(encoder));
        // Mono stays mono and anything above two channels is mixed down to stereo.
        av_channel_layout_default(&encoder_->ch_layout, std::min(decoder_->ch_layout.nb_channels, 2));
        encoder_->sample_rate = encoderRate(encoder, decoder_->sample_rate);
        encoder_->sample_fmt = AV_SAMPLE_FMT_FLTP;
        encoder_->bit_rate = bitRate;
        // One tick is one sample, so timestamps can simply count samples.
        encoder_->time_base = AVRational{1, encoder_->sample_rate};

        AVFormatContext* made = nullptr;
        check(avformat_alloc_output_context2(&made, nullptr, "ipod", nullptr), "the M4A muxer");
        output_.reset(made);
        // Such a container stores the codec's setup once in its header instead of in the stream.
        // The encoder must know before it is opened, and the parameters copied to the stream below
        // include that setup, so they are copied after opening.
        if (output_->oformat->flags & AVFMT_GLOBALHEADER)
            encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        check(avcodec_open2(encoder_.get(), encoder, nullptr), "the AAC encoder");
        AVStream* out = avformat_new_stream(output_.get(), nullptr);
        if (!out)
            fail(ErrorCode::failed, "the output stream");
        // Only a wish: writing the header may choose another time base, which is why encode
        // rescales each packet.
        out->time_base = encoder_->time_base;
        check(avcodec_parameters_from_context(out->codecpar, encoder_.get()), "output parameters");
        fillTag(&output_->metadata, *input_, stream, "title", tags.title);
        fillTag(&output_->metadata, *input_, stream, "artist", tags.artist);
        fillTag(&output_->metadata, *input_, stream, "album", tags.album);
        // Opening creates or empties the destination, so a source refused above leaves that path
        // untouched.
        check(avio_open(&output_->pb, QFile::encodeName(destination).constData(), AVIO_FLAG_WRITE), "opening the file");

        SwrContext* resampler = nullptr;
        check(swr_alloc_set_opts2(&resampler, &encoder_->ch_layout, encoder_->sample_fmt, encoder_->sample_rate,
                                  &decoder_->ch_layout, decoder_->sample_fmt, decoder_->sample_rate, 0, nullptr),
              "the resampler");
        resampler_.reset(resampler);
        check(swr_init(resampler_.get()), "the resampler");
        // The size is only a start, since the FIFO grows when more is written.
        fifo_.reset(av_audio_fifo_alloc(encoder_->sample_fmt, encoder_->ch_layout.nb_channels, 4096));
        // An encoder that accepts any frame length reports 0 here; 1024 samples are then used.
        frameSize_ = encoder_->frame_size > 0 ? encoder_->frame_size : 1024;
    }

    void run(const std::atomic<bool>* cancel)
    {
        check(avformat_write_header(output_.get(), nullptr), "writing the header");
        Packet packet(av_packet_alloc());
        Frame decoded(av_frame_alloc());
        int status = 0;
        while ((status = av_read_frame(input_.get(), packet.get())) >= 0) {
            // Checked once per packet read. The flag guards no other data, so relaxed order is
            // enough. Cancelling leaves by exception, and no trailer is written.
            if (cancel && cancel->load(std::memory_order_relaxed)) {
                av_packet_unref(packet.get());
                throw Error(ErrorCode::cancelled, QStringLiteral("cancelled"));
            }
            if (packet->stream_index == streamIndex_)
                decode(packet.get(), decoded.get());
            av_packet_unref(packet.get());
        }
        // The loop ends on any negative status, and only the end of the file is a normal one.
        if (status != AVERROR_EOF)
            fail(ErrorCode::failed, "reading the file", status);
        // The order matters, as each step feeds the next: the decoder gives up its held frames,
        // the resampler its delayed samples, the FIFO its short remainder, and the encoder its
        // last packets. The trailer can be written only after all of them.
        decode(nullptr, decoded.get());
        resample(nullptr, 0);
        drain(true);
        encode(nullptr);
        check(av_write_trailer(output_.get()), "writing the trailer");
        // Closed here and not left to the owner, because the last buffered bytes may fail to be
        // written and the owner could not report that.
        check(avio_closep(&output_->pb), "closing the file");
    }

private:
    void decode(const AVPacket* packet, AVFrame* frame)
    {
        // A damaged packet is skipped, as a player would; the file's end still has to come.
        if (avcodec_send_packet(decoder_.get(), packet) < 0 && packet)
            return;
        // Taking out every ready frame makes room for the next packet. A negative status means
        // that more input is needed, the stream has ended or decoding failed, and all of them just
        // end the loop.
        while (avcodec_receive_frame(decoder_.get(), frame) >= 0) {
            resample(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
            av_frame_unref(frame);
            drain(false);
        }
    }

    void resample(const uint8_t** input, int samples)
    {
        // An upper bound that includes samples held back from earlier calls; swr_convert returns
        // how many really came out. With null input it releases the held samples.
        const int room = swr_get_out_samples(resampler_.get(), samples);
        if (room <= 0)
            return;
        Frame buffer(av_frame_alloc());
        buffer->format = encoder_->sample_fmt;
        buffer->nb_samples = room;
        check(av_channel_layout_copy(&buffer->ch_layout, &encoder_->ch_layout), "the channel layout");
        check(av_frame_get_buffer(buffer.get(), 0), "a resampling buffer");
        const int converted = swr_convert(resampler_.get(), buffer->data, room, input, samples);
        check(converted, "resampling");
        if (converted > 0)
            check(av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(buffer->data), converted), "buffering");
    }

    // Encodes whole encoder frames from the buffer; at the end the last, shorter one too.
    void drain(bool atEnd)
    {
        // With 2500 samples buffered and a frame size of 1024, two frames go out and 452 samples
        // stay for the next call. At the end those 452 form the last frame. A short frame is
        // accepted only as the last one, so atEnd must not be passed earlier.
        while (av_audio_fifo_size(fifo_.get()) >= frameSize_ || (atEnd && av_audio_fifo_size(fifo_.get()) > 0)) {
            const int samples = std::min(av_audio_fifo_size(fifo_.get()), frameSize_);
            Frame frame(av_frame_alloc());
            frame->format = encoder_->sample_fmt;
            frame->nb_samples = samples;
            frame->sample_rate = encoder_->sample_rate;
            check(av_channel_layout_copy(&frame->ch_layout, &encoder_->ch_layout), "the channel layout");
            check(av_frame_get_buffer(frame.get(), 0), "an encoder frame");
            check(av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(frame->data), samples), "buffering");
            // Timestamps count the samples sent so far: 0, 1024, 2048 for full frames of 1024.
            frame->pts = nextPts_;
            nextPts_ += samples;
            encode(frame.get());
        }
    }

    void encode(const AVFrame* frame)
    {
        // A null frame puts the encoder into flushing, after which it takes no more input.
        check(avcodec_send_frame(encoder_.get(), frame), "encoding");
        Packet packet(av_packet_alloc());
        int status = 0;
        while ((status = avcodec_receive_packet(encoder_.get(), packet.get())) >= 0) {
            packet->stream_index = 0;
            // From one tick per sample to the time base the muxer settled on. The write call takes
            // over the packet's data and leaves it blank, so the same packet serves the next
            // round.
            av_packet_rescale_ts(packet.get(), encoder_->time_base, output_->streams[0]->time_base);
            check(av_interleaved_write_frame(output_.get(), packet.get()), "writing audio");
        }
        // EAGAIN means the encoder wants another frame, and AVERROR_EOF that flushing is complete;
        // other codes are failures.
        if (status != AVERROR(EAGAIN) && status != AVERROR_EOF)
            fail(ErrorCode::failed, "encoding", status);
    }

    Input input_;
    Output output_;
    Codec decoder_;
    Codec encoder_;
    Resampler resampler_;
    Fifo fifo_;
    int streamIndex_ = -1;
    int frameSize_ = 1024;
    int64_t nextPts_ = 0;
};

} // namespace

void convert(const QString& source, const QString& destination, const Tags& tags, qint64 bitRate,
             const std::atomic<bool>* cancel)
{
    // Blocks until the file is finished, and throws Error on failure or cancellation. A null
    // cancel flag means the conversion cannot be cancelled.
    Converter converter(source, destination, tags, bitRate);
    converter.run(cancel);
}

} // namespace Tolva::AacConversion
