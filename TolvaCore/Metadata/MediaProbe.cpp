/*
 * Opens a media file through FFmpeg and reports the sample rate, codec name and, when known,
 * length of the audio stream FFmpeg rates best. A failure at any step ends the probe without a
 * result; only an unknown length is tolerated.
 */
#include "TolvaCore/Metadata/MediaProbe.h"

#include <QFile>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <cmath>
#include <memory>

namespace Tolva {

namespace {

QString codecDisplayName(AVCodecID codec)
{
    switch (codec) {
    case AV_CODEC_ID_ALAC: return QStringLiteral("Apple Lossless");
    case AV_CODEC_ID_FLAC: return QStringLiteral("FLAC");
    case AV_CODEC_ID_OPUS: return QStringLiteral("Opus");
    case AV_CODEC_ID_MP3: return QStringLiteral("MP3");
    case AV_CODEC_ID_AAC:
    case AV_CODEC_ID_AAC_LATM: return QStringLiteral("AAC");
    default: break;
    }
    // FFmpeg numbers its PCM codecs in one block, from the first audio id up to the first ADPCM
    // one, so a range check covers them.
    if (codec >= AV_CODEC_ID_FIRST_AUDIO && codec < AV_CODEC_ID_ADPCM_IMA_QT)
        return QStringLiteral("Wave / Linear PCM");
    return QStringLiteral("Other");
}

struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};

} // namespace

std::optional<MediaProbeResult> probeMedia(const QString& path)
{
    // Broken files are expected here; FFmpeg's own complaints would only flood the console.
    static const bool quiet = [] {
        // The level is global to the process, so FFmpeg falls silent for its other users here too.
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    // Ownership starts only now: on failure avformat_open_input frees the context itself.
    const std::unique_ptr<AVFormatContext, InputCloser> context(raw);
    if (avformat_find_stream_info(context.get(), nullptr) < 0)
        return std::nullopt;
    const int index = av_find_best_stream(context.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0)
        return std::nullopt;
    const AVStream* stream = context->streams[index];
    const AVCodecParameters* parameters = stream->codecpar;
    if (parameters->sample_rate <= 0)
        return std::nullopt;
    MediaProbeResult result;
    result.sampleRate = static_cast<float>(parameters->sample_rate);
    result.codecName = codecDisplayName(parameters->codec_id);
    if (context->duration != AV_NOPTS_VALUE && context->duration > 0) {
        // The container's duration counts microseconds (AV_TIME_BASE is 1000000), so 215500000
        // becomes 215.5 seconds.
        const double seconds = static_cast<double>(context->duration) / AV_TIME_BASE;
        if (std::isfinite(seconds))
            result.durationSeconds = seconds;
    }
    return result;
}

} // namespace Tolva
