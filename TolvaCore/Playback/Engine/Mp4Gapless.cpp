/*
 * Finds out which decoded frames of an MP4 audio track are music and which are encoder padding,
 * and turns the answer into a trim for the decoder. readMp4Gapless walks the top-level boxes to
 * load the movie header, parseMp4Gapless goes through its sound tracks, and trackGapless settles
 * on one source of counts per track. mp4GaplessTrim then picks the track of the FFmpeg stream,
 * rescales its counts to the decoded rate and takes off what the demuxer drops. Boxes are read
 * through Span views into one QByteArray, which has to outlive them; damage leaves as an exception
 * that mp4GaplessTrim catches.
 */
#include "TolvaCore/Playback/Engine/Mp4Gapless.h"

#include "VeskKitCore/Logging/LogCategories.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/mathematics.h>
}

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace Tolva {

namespace {

constexpr qint64 largestMovieHeader = 64 * 1024 * 1024;

Mp4GaplessError damaged(const char* what)
{
    return Mp4GaplessError(Mp4GaplessErrorCode::malformed, QStringLiteral("damaged MP4 box: %1").arg(QLatin1String(what)));
}

// Big-endian reads inside [begin, end) of the movie header; a read past the end is damage.
struct Span {
    // Not owned. `begin` and `end` are absolute offsets into it, while the `at` the readers take
    // counts from `begin`.
    const QByteArray* data = nullptr;
    qsizetype begin = 0;
    qsizetype end = 0;

    void need(qsizetype at, qsizetype count) const
    {
        if (at < 0 || count < 0 || begin + at + count > end)
            throw damaged("short box");
    }
    // Shifts in the most significant byte first, so 00 00 01 F4 gives 500. Without the unsigned
    // cast a char of F4 could be negative and fill the upper bits with ones.
    std::uint64_t bytes(qsizetype at, int count) const
    {
        need(at, count);
        std::uint64_t value = 0;
        for (int i = 0; i < count; ++i)
            value = (value << 8) | static_cast<std::uint8_t>((*data)[begin + at + i]);
        return value;
    }
    std::uint32_t u32(qsizetype at) const { return static_cast<std::uint32_t>(bytes(at, 4)); }
    std::uint64_t u64(qsizetype at) const { return bytes(at, 8); }
    std::uint8_t u8(qsizetype at) const { return static_cast<std::uint8_t>(bytes(at, 1)); }
    QByteArray text(qsizetype at) const
    {
        need(at, 0);
        return data->mid(begin + at, end - begin - at);
    }
};

struct Box {
    QByteArray type;
    Span body;
};

std::vector<Box> children(const Span& parent)
{
    std::vector<Box> boxes;
    qsizetype at = parent.begin;
    while (at + 8 <= parent.end) {
        const Span header{parent.data, at, parent.end};
        std::uint64_t size = header.u32(0);
        qsizetype headerSize = 8;
        // Size 1 means the real size follows as 64 bits, making the header 16 bytes long; size 0
        // means the box runs to the parent's end.
        if (size == 1) {
            size = header.u64(8);
            headerSize = 16;
        } else if (size == 0) {
            size = static_cast<std::uint64_t>(parent.end - at);
        }
        // Compared as unsigned before the cast to a signed offset, so a huge size cannot turn
        // negative. A size below the header's would put the body's end before its begin.
        if (size < static_cast<std::uint64_t>(headerSize) || size > static_cast<std::uint64_t>(parent.end - at))
            throw damaged("box size");
        boxes.push_back(Box{parent.data->mid(at + 4, 4), Span{parent.data, at + headerSize, at + static_cast<qsizetype>(size)}});
        at += static_cast<qsizetype>(size);
    }
    return boxes;
}

// The first box of that type wins. The pointer leads into `boxes`, so it is valid just as long as
// that vector is unchanged.
const Box* child(const std::vector<Box>& boxes, const char* type)
{
    const auto it = std::find_if(boxes.begin(), boxes.end(), [&](const Box& b) { return b.type == type; });
    return it == boxes.end() ? nullptr : &*it;
}

std::optional<Span> path(const Span& from, std::initializer_list<const char*> types)
{
    Span span = from;
    for (const char* type : types) {
        const auto boxes = children(span);
        const Box* found = child(boxes, type);
        if (!found)
            return std::nullopt;
        span = found->body;
    }
    return span;
}

// A 'meta' box is a full box in MP4 files but a plain one in QuickTime files.
Span metaChildren(const Span& meta)
{
    if (meta.end - meta.begin >= 8 && meta.data->mid(meta.begin + 4, 4) == "hdlr")
        return meta;
    return Span{meta.data, meta.begin + 4, meta.end};
}

// The text of the freeform item "----" named `name`, if the movie has one.
std::optional<QByteArray> freeformText(const Span& moov, const char* name)
{
    for (const auto& where : {std::initializer_list<const char*>{"udta", "meta"}, std::initializer_list<const char*>{"meta"}}) {
        const auto meta = path(moov, where);
        if (!meta)
            continue;
        const auto ilst = path(metaChildren(*meta), {"ilst"});
        if (!ilst)
            continue;
        for (const Box& item : children(*ilst)) {
            if (item.type != "----")
                continue;
            const auto parts = children(item.body);
            const Box* itemName = child(parts, "name");
            const Box* data = child(parts, "data");
            // Fixed fields precede the text, 4 bytes in 'name' and 8 in 'data'; a shorter body
            // throws. The whole rest must equal `name`, so a longer name does not match.
            if (itemName && data && itemName->body.text(4) == name)
                return data->body.text(8);
        }
    }
    return std::nullopt;
}

struct Smpb {
    std::int64_t priming = 0;
    std::int64_t padding = 0;
    std::int64_t valid = 0;
};

// " 00000000 PRIMING PADDING VALID ..." in hexadecimal; only the words used need to read.
std::optional<Smpb> parseSmpb(const QByteArray& text)
{
    const QStringList words = QString::fromLatin1(text).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 4)
        return std::nullopt;
    bool primingOk = false, paddingOk = false, validOk = false;
    // For example, "00000000 00000840 00000338 0000000000015888" gives priming 2112, padding 824
    // and 88200 valid frames, 91136 in all, or 89 packets of 1024.
    const Smpb smpb{words[1].toLongLong(&primingOk, 16), words[2].toLongLong(&paddingOk, 16), words[3].toLongLong(&validOk, 16)};
    if (!primingOk || !paddingOk || !validOk || smpb.priming < 0 || smpb.padding < 0 || smpb.valid <= 0)
        return std::nullopt;
    return smpb;
}

struct SampleTable {
    std::int64_t sampleCount = 0;
    std::int64_t totalDuration = 0;
    std::int64_t largestDelta = 0;
    std::int64_t firstDelta = 0;
    std::optional<int> rollDistance;
};

// Collects the roll distances described in 'sgpd', then lets 'sbgp' say which of them the first
// samples use. Without a run in 'sbgp' the default index of a version 2 description stands; with
// neither there is no answer.
std::optional<int> rollOf(const Span& stbl)
{
    const auto boxes = children(stbl);
    std::vector<int> rolls;
    std::optional<std::uint32_t> defaultIndex;
    for (const Box& box : boxes) {
        if (box.type != "sgpd" || box.body.text(4).left(4) != "roll")
            continue;
        const int version = box.body.u8(0);
        qsizetype at = 8;
        std::uint32_t defaultLength = 0;
        if (version == 1)
            defaultLength = box.body.u32(at), at += 4;
        else if (version >= 2)
            defaultIndex = box.body.u32(at), at += 4;
        const std::uint32_t count = box.body.u32(at);
        at += 4;
        for (std::uint32_t i = 0; i < count && i < 1024; ++i) {
            std::uint32_t length = version == 1 ? defaultLength : 2;
            if (version == 1 && defaultLength == 0)
                length = box.body.u32(at), at += 4;
            rolls.push_back(static_cast<std::int16_t>(box.body.bytes(at, 2)));
            at += length;
        }
    }
    if (rolls.empty())
        return std::nullopt;
    std::optional<std::uint32_t> index = defaultIndex;
    for (const Box& box : boxes) {
        if (box.type != "sbgp" || box.body.text(4).left(4) != "roll")
            continue;
        // Version 1 has one more 4-byte field before the run count, hence 12 instead of 8.
        const qsizetype at = box.body.u8(0) == 1 ? 12 : 8;
        if (box.body.u32(at) > 0)
            index = box.body.u32(at + 8); // the group of the first run of samples
    }
    // Indices count from 1, and 0 means the samples belong to no group.
    if (!index || *index == 0 || *index > rolls.size())
        return std::nullopt;
    return rolls[*index - 1];
}

SampleTable sampleTable(const Span& stbl)
{
    SampleTable table;
    if (const auto stts = path(stbl, {"stts"})) {
        const std::uint32_t entries = stts->u32(4);
        for (std::uint32_t i = 0; i < entries; ++i) {
            const std::int64_t count = stts->u32(8 + 8 * qsizetype(i));
            const std::int64_t delta = stts->u32(12 + 8 * qsizetype(i));
            if (i == 0)
                table.firstDelta = delta;
            std::int64_t duration = 0;
            // Both factors can reach 4294967295, so their product may not fit 64 signed bits.
            // Entries of 99 samples of 1024 and 1 of 500 give 100 samples, 101876 in total and a
            // largest delta of 1024.
            if (__builtin_mul_overflow(count, delta, &duration)
                || __builtin_add_overflow(table.totalDuration, duration, &table.totalDuration))
                throw damaged("sample table too long");
            table.sampleCount += count;
            table.largestDelta = std::max(table.largestDelta, delta);
        }
    }
    table.rollDistance = rollOf(stbl);
    return table;
}

struct Edit {
    std::uint64_t duration = 0; // in the movie's timescale
    std::int64_t mediaTime = 0;
};

// The first edit that shows media; empty edits (a delay before the track) are passed over.
std::optional<Edit> firstEdit(const Span& trak)
{
    const auto elst = path(trak, {"edts", "elst"});
    if (!elst)
        return std::nullopt;
    // Version 1 entries take 20 bytes with 64-bit fields, others 12. The signed cast keeps an
    // empty edit's -1 negative; as unsigned it would pass for a huge media time.
    const bool wide = elst->u8(0) == 1;
    const std::uint32_t count = elst->u32(4);
    for (std::uint32_t i = 0; i < count; ++i) {
        const qsizetype at = 8 + qsizetype(i) * (wide ? 20 : 12);
        const Edit edit = wide ? Edit{elst->u64(at), static_cast<std::int64_t>(elst->u64(at + 8))}
                               : Edit{elst->u32(at), static_cast<std::int32_t>(elst->u32(at + 4))};
        if (edit.mediaTime >= 0)
            return edit;
    }
    return std::nullopt;
}

// Answers nothing when a needed box is absent, the timescale is 0 or no source gives usable
// counts. The first source present decides: an edit that leaves no music returns without a look at
// the roll group.
std::optional<Mp4TrackGapless> trackGapless(const Span& trak, std::uint32_t movieTimescale, const std::optional<Smpb>& smpb)
{
    const auto tkhd = path(trak, {"tkhd"});
    const auto mdhd = path(trak, {"mdia", "mdhd"});
    const auto stbl = path(trak, {"mdia", "minf", "stbl"});
    if (!tkhd || !mdhd || !stbl)
        return std::nullopt;
    Mp4TrackGapless track;
    // Version 1 headers hold 64-bit times, which moves the fields behind them by 8 bytes.
    track.trackId = tkhd->u32(tkhd->u8(0) == 1 ? 20 : 12);
    const bool wideMdhd = mdhd->u8(0) == 1;
    track.timescale = mdhd->u32(wideMdhd ? 20 : 12);
    if (track.timescale == 0)
        return std::nullopt;
    const SampleTable table = sampleTable(*stbl);
    const std::int64_t total = table.sampleCount > 0 ? table.totalDuration
                                                     : static_cast<std::int64_t>(wideMdhd ? mdhd->u64(24) : mdhd->u32(16));
    // Every packet but a shortened last one decodes to the largest duration.
    std::int64_t decoded = 0;
    if (__builtin_mul_overflow(table.sampleCount, table.largestDelta, &decoded))
        throw damaged("sample table too long");
    // With 100 samples in 101876 units and a largest delta of 1024 this is 102400: the last packet
    // decodes to 524 frames more than its duration tells.
    decoded = std::max(total, decoded);
    if (smpb) {
        track.priming = smpb->priming;
        track.validFrames = smpb->valid;
        track.remainder = smpb->padding;
        track.source = Mp4TrackGapless::Source::iTunSMPB;
        return track;
    }
    if (const auto edit = firstEdit(trak)) {
        const std::int64_t rest = total - edit->mediaTime;
        std::int64_t valid = rest;
        if (movieTimescale > 0) {
            // The edit's length is counted in the movie's timescale, often milliseconds, which cannot end
            // on a sample: an edit within one such tick of the media's end runs to that end.
            const double scaled = std::round(double(edit->duration) * double(track.timescale) / double(movieTimescale));
            const double tick = std::ceil(double(track.timescale) / double(movieTimescale));
            // At timescale 44100 and movie timescale 1000 the tick is 45. A total of 91136 with
            // media time 2112 leaves 89024. An edit of 2000 becomes 88200, 824 short, so it counts
            // and 824 frames are padding; one of 2018 becomes 88994, 30 short, and 89024 stands.
            if (std::fabs(scaled - double(rest)) > tick && scaled < double(rest))
                valid = static_cast<std::int64_t>(scaled);
        }
        if (valid <= 0)
            return std::nullopt;
        track.priming = edit->mediaTime;
        track.validFrames = valid;
        track.remainder = std::max<std::int64_t>(0, decoded - edit->mediaTime - valid);
        track.source = Mp4TrackGapless::Source::editList;
        return track;
    }
    if (table.rollDistance && *table.rollDistance < 0 && table.firstDelta > 0) {
        // A distance of -2 with 1024 per sample gives a priming of 2048. The roll group does not
        // tell where the music ends, so the rest of the track counts as music.
        track.priming = -std::int64_t(*table.rollDistance) * table.firstDelta;
        track.validFrames = total - track.priming;
        if (track.validFrames <= 0)
            return std::nullopt;
        track.remainder = std::max<std::int64_t>(0, decoded - total);
        track.source = Mp4TrackGapless::Source::rollGroup;
        return track;
    }
    return std::nullopt;
}

// The demuxer's own skip at the start of the stream (the priming it already drops), in decoded frames.
std::int64_t demuxerSkip(AVFormatContext& format, int streamIndex)
{
    AVPacket* packet = av_packet_alloc();
    std::int64_t skip = 0;
    for (int i = 0; packet && i < 64 && av_read_frame(&format, packet) >= 0; ++i) {
        const bool ours = packet->stream_index == streamIndex;
        std::size_t size = 0;
        if (const std::uint8_t* data = av_packet_get_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, &size); ours && data && size >= 4)
            skip = AV_RL32(data);
        av_packet_unref(packet);
        if (ours)
            break;
    }
    av_packet_free(&packet);
    return skip;
}

} // namespace

std::vector<Mp4TrackGapless> parseMp4Gapless(const QByteArray& moovBody)
{
    const Span moov{&moovBody, 0, moovBody.size()};
    const auto mvhd = path(moov, {"mvhd"});
    // 0 without an 'mvhd', in which case trackGapless leaves the edit's length unused.
    const std::uint32_t movieTimescale = mvhd ? mvhd->u32(mvhd->u8(0) == 1 ? 20 : 12) : 0;
    const auto smpbText = freeformText(moov, "iTunSMPB");
    std::optional<Smpb> smpb = smpbText ? parseSmpb(*smpbText) : std::nullopt;
    std::vector<Mp4TrackGapless> tracks;
    for (const Box& trak : children(moov)) {
        if (trak.type != "trak")
            continue;
        const auto hdlr = path(trak.body, {"mdia", "hdlr"});
        if (!hdlr || hdlr->text(8).left(4) != "soun")
            continue;
        // Tracks without an answer are left out, so a position in the result is no track number;
        // match by trackId.
        if (auto track = trackGapless(trak.body, movieTimescale, smpb))
            tracks.push_back(*track);
        smpb.reset(); // the comment speaks for the first audio track only
    }
    return tracks;
}

// Stops at the first 'moov'; a file without one gives an empty list.
std::vector<Mp4TrackGapless> readMp4Gapless(const QString& filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw Mp4GaplessError(Mp4GaplessErrorCode::unreadable, QStringLiteral("%1: %2").arg(QFileInfo(filePath).fileName(), file.errorString()));
    // Walk the top-level boxes by their headers only, so the media data is never read.
    qint64 at = 0;
    const qint64 size = file.size();
    while (at + 8 <= size) {
        if (!file.seek(at))
            throw Mp4GaplessError(Mp4GaplessErrorCode::unreadable, file.errorString());
        // 16 bytes cover both header forms; near the end of the file fewer may come, and 8 are
        // enough for the short form.
        const QByteArray header = file.read(16);
        if (header.size() < 8)
            throw damaged("top-level header");
        std::uint64_t boxSize = AV_RB32(header.constData());
        qint64 headerSize = 8;
        if (boxSize == 1) {
            if (header.size() < 16)
                throw damaged("top-level header");
            boxSize = AV_RB64(header.constData() + 8);
            headerSize = 16;
        } else if (boxSize == 0) {
            boxSize = static_cast<std::uint64_t>(size - at);
        }
        if (boxSize < static_cast<std::uint64_t>(headerSize) || boxSize > static_cast<std::uint64_t>(size - at))
            throw damaged("top-level size");
        if (header.mid(4, 4) == "moov") {
            const qint64 bodySize = static_cast<qint64>(boxSize) - headerSize;
            if (bodySize > largestMovieHeader)
                throw damaged("movie header too large");
            file.seek(at + headerSize);
            const QByteArray body = file.read(bodySize);
            if (body.size() != bodySize)
                throw damaged("movie header cut short");
            return parseMp4Gapless(body);
        }
        at += static_cast<qint64>(boxSize);
    }
    return {};
}

std::optional<GaplessTrim> mp4GaplessTrim(const QString& filePath, AVFormatContext& format, int streamIndex)
{
    std::vector<Mp4TrackGapless> tracks;
    try {
        tracks = readMp4Gapless(filePath);
    } catch (const Mp4GaplessError& error) {
        qCWarning(Log::playback) << "Gapless information unreadable, trimming by silence instead:" << error.message();
        return std::nullopt;
    }
    const AVStream* stream = format.streams[streamIndex];
    const int rate = stream->codecpar->sample_rate;
    auto track = std::find_if(tracks.begin(), tracks.end(),
                              [&](const Mp4TrackGapless& t) { return t.trackId == static_cast<std::uint32_t>(stream->id); });
    // Falls back on the first track in the list when no id matches; with an empty list begin()
    // equals end() and the next check catches it.
    if (track == tracks.end())
        track = tracks.begin();
    if (track == tracks.end() || rate <= 0)
        return std::nullopt;
    // Counts are in the track's timescale, which for some encoders is not the decoded rate.
    const auto decoded = [&](std::int64_t frames) { return av_rescale(frames, rate, track->timescale); };
    GaplessTrim trim;
    trim.source = GaplessTrim::Source::packetTable;
    // Counts music alone, priming not included: 44100 frames at timescale 22050 become 88200 at a
    // rate of 44100.
    trim.endFrame = decoded(track->validFrames);
    // Priming 2112 with 1024 already dropped by the demuxer leaves 1088 for the decoder; a demuxer
    // skip larger than the priming gives 0 rather than a negative count.
    trim.leadingFrames = std::max<std::int64_t>(0, decoded(track->priming) - demuxerSkip(format, streamIndex));
    trim.endTimeSeconds = double(track->validFrames) / track->timescale;
    // The whole priming in seconds, whichever side drops it.
    trim.headSilence = double(track->priming) / track->timescale;
    trim.tailSilence = double(track->remainder) / track->timescale;
    return trim;
}

} // namespace Tolva
