/*
 * Plays queued files as one continuous stream. The decoding thread takes requests in order,
 * decodes them into a ring of interleaved floats and puts a marker beside it wherever an item
 * begins; the device callback `render` empties the ring, acts on markers as it reaches them and
 * publishes the audible token through atomics. `poll` turns those into events for the caller.
 * Token 0 marks the end of the queue and -1 that nothing has sounded yet. Requests and failures
 * are shared under `mutex_`, while ring and markers are reset by `clear`, which stops the decoder
 * first.
 */
#include "TolvaCore/Playback/Engine/PlaybackEngine.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace Tolva {

namespace {
// Sized for the largest format accepted: 2 x 192000 x 2 is 768000 floats, which at 44100 Hz stereo
// hold about 8.7 seconds.
constexpr std::size_t ringSeconds = 2;
constexpr int maxRate = 192000;
constexpr int maxChannels = 2;
} // namespace

PlaybackEngine::PlaybackEngine(std::unique_ptr<Platform::AudioOutput> output)
    : output_(std::move(output)), samples_(ringSeconds * maxRate * maxChannels), markers_(256)
{
    if (!output_)
        return;
    output_->setFailureHandler([this] { wakeup_.notify(); });
    output_->setDevicesChangedHandler([this] {
        devicesChanged_.store(true);
        wakeup_.notify();
    });
}

PlaybackEngine::~PlaybackEngine() { shutDown(); }

void PlaybackEngine::shutDown()
{
    shutDown_ = true;
    stopDecoder();
    if (output_)
        output_->close();
}

void PlaybackEngine::openOutput()
{
    if (!output_)
        throw Platform::AudioOutputError(Platform::AudioOutputErrorCode::noDevice, QStringLiteral("No audio output"));
    if (shutDown_)
        throw Platform::AudioOutputError(Platform::AudioOutputErrorCode::openFailed, QStringLiteral("The player has ended"));
    if (output_->isOpen())
        return;
    const Platform::AudioFormat format = output_->open(Platform::AudioFormat{44100, 2}, [this](float* out, int frames) {
        render(out, frames);
    });
    if (format.channels < 1 || format.channels > maxChannels || format.sampleRate <= 0 || format.sampleRate > maxRate) {
        output_->close();
        throw Platform::AudioOutputError(Platform::AudioOutputErrorCode::openFailed,
                                         QStringLiteral("The audio device offers no usable format"));
    }
    if (!(format == format_)) {
        // The decoding thread reads the format: audio decoded for the old one goes, and so does it.
        if (decoder_.joinable())
            clear();
        format_ = format;
    }
    output_->setPaused(paused_);
}

// False means the format changed and the queue was dropped, so the caller has to queue its items
// again. Both values are taken before openOutput, which may clear the queue and change `format_`.
bool PlaybackEngine::reopenOutput()
{
    if (!output_)
        throw Platform::AudioOutputError(Platform::AudioOutputErrorCode::noDevice, QStringLiteral("No audio output"));
    const Platform::AudioFormat before = format_;
    const bool hadItems = decoder_.joinable();
    output_->close();
    openOutput();
    return !hadItems || format_ == before;
}

// Works in chunks that fall under a single token: take the markers now due, pop up to the next
// one, run meter and tap, then publish the position. Does not lock `mutex_`; whatever the ring
// cannot supply becomes silence.
void PlaybackEngine::render(float* out, int frames)
{
    const auto channels = static_cast<std::size_t>(format_.channels);
    std::size_t done = 0;
    const auto wanted = static_cast<std::size_t>(frames);
    // `position` counts frames taken from the ring, `clock` frames handed to the device. Silence
    // moves only the clock, so an item's time stands still while the ring is empty.
    std::uint64_t position = framesRead_.load(std::memory_order_relaxed);
    const std::uint64_t clock = outputFrames_.load(std::memory_order_relaxed);
    bool news = false;
    while (done < wanted) {
        Marker marker;
        // Several markers can share a frame: an end marker at 88200 is followed at 88200 by an
        // item appended later, and the last one taken stands.
        while (markers_.peek(marker) && marker.frame <= position) {
            markers_.pop(&marker, 1);
            news = true;
            audibleToken_.store(marker.token, std::memory_order_release);
            framesIntoItem_.store(0, std::memory_order_relaxed);
            tap_.setNormalizationGainDb(marker.gainDb);
            if (marker.token > 0) {
                SpanSlot& slot = spans_[static_cast<std::size_t>(marker.token) % spanSlots];
                // Tokens spanSlots apart share a slot. A token of 0 withdraws it while its fields
                // change, and itemSpan checks the token before and after reading.
                slot.token.store(0, std::memory_order_release);
                slot.first.store(clock + done, std::memory_order_relaxed);
                slot.end.store(clock + done, std::memory_order_relaxed);
                slot.trimmed.store(marker.trimmed, std::memory_order_relaxed);
                slot.token.store(marker.token, std::memory_order_release);
                lastItemToken_.store(marker.token, std::memory_order_release);
            }
        }
        std::size_t chunk = wanted - done;
        // At position 1000 with a marker at 1300 and 512 frames wanted, this takes 300, acts on
        // the marker, then takes 212, so token and gain change on the exact frame.
        if (markers_.peek(marker))
            chunk = std::min<std::size_t>(chunk, static_cast<std::size_t>(marker.frame - position));
        const std::size_t got = samples_.pop(out + done * channels, chunk * channels) / channels;
        if (got == 0)
            break;
        const std::int64_t measured = measuredToken_.load(std::memory_order_relaxed);
        if (measured != 0 && measured == audibleToken_.load(std::memory_order_relaxed))
            meter_.tryProcess(out + done * channels, static_cast<int>(got), format_.channels);
        tap_.process(out + done * channels, static_cast<int>(got), format_.channels);
        done += got;
        if (const std::int64_t token = audibleToken_.load(std::memory_order_relaxed); token > 0)
            spans_[static_cast<std::size_t>(token) % spanSlots].end.store(clock + done, std::memory_order_release);
        position += got;
        framesRead_.store(position, std::memory_order_release);
        framesIntoItem_.fetch_add(got, std::memory_order_relaxed);
    }
    if (done < wanted)
        std::memset(out + done * channels, 0, (wanted - done) * channels * sizeof(float));
    outputFrames_.store(clock + wanted, std::memory_order_release);
    if (done > 0) {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (decoderWaiting_.load(std::memory_order_relaxed) && samples_.writable() >= refillRoom()) {
            // The value has to change before the notify, since an atomic wait goes back to sleep
            // while it finds the old one.
            roomEpoch_.fetch_add(1, std::memory_order_release);
            roomEpoch_.notify_one();
        }
    }
    if (news)
        wakeup_.notify();
}

void PlaybackEngine::writeFrames(const std::vector<float>& samples)
{
    const auto channels = static_cast<std::size_t>(format_.channels);
    std::size_t offset = 0;
    while (offset < samples.size() && !stopping_.load(std::memory_order_relaxed)) {
        // Rounded down to whole frames: 7 free samples in stereo take 6. A split frame would shift
        // the channels for the reader.
        const std::size_t room = samples_.writable() / channels * channels;
        if (room == 0) {
            waitForRoom(channels);
            continue;
        }
        const std::size_t n = samples_.push(samples.data() + offset, std::min(room, samples.size() - offset));
        offset += n;
        framesWritten_ += n / channels;
    }
}

void PlaybackEngine::waitForRoom(std::size_t channels)
{
    // Sleeps until the render callback has made room for half the ring (or the decoder stops): a full
    // ring while paused costs no wakeups, and while playing the decoder wakes once per half ring
    // rather than once per device buffer. Paired with the fence in `render`: either it sees us waiting
    // or we see the room it made.
    decoderWaiting_.store(true, std::memory_order_relaxed);
    // Read before the room is checked: if `render` or stopDecoder raises it in between, the wait
    // below sees another value and returns at once.
    const int epoch = roomEpoch_.load(std::memory_order_acquire);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (samples_.writable() < std::max(channels, refillRoom()) && !stopping_.load())
        roomEpoch_.wait(epoch, std::memory_order_acquire);
    decoderWaiting_.store(false, std::memory_order_relaxed);
}

void PlaybackEngine::decodeLoop(GaplessTrimCache& trims)
{
    std::shared_ptr<ItemDecoder::Resampler> resampler;
    std::vector<float> buffer;
    buffer.reserve(1 << 16);
    for (;;) {
        Item item;
        {
            std::unique_lock lock(mutex_);
            decoding_ = false;
            wake_.wait(lock, [&] { return stopping_.load() || !requests_.empty(); });
            if (stopping_.load())
                return;
            item = std::move(requests_.front());
            requests_.pop_front();
            decoding_ = true;
        }
        try {
            ItemDecoder decoder(item.path, format_.sampleRate, format_.channels, std::nullopt, resampler);
            bool trimmed = false;
            if (item.applyGaplessTrim)
                if (auto trim = trims.trimFor(item.path, decoder.durationSeconds())) {
                    // A file that declares its padding is trimmed by the decoder itself.
                    trimmed = true;
                    if (trim->endFrame)
                        decoder.setEndSourceFrame(*trim->endFrame);
                    decoder.dropLeadingFrames(trim->leadingFrames);
                }
            if (item.startSeconds > 0) {
                decoder.seek(item.startSeconds);
                resampler.reset(); // a seek breaks continuity anyway
            }
            bool marked = false;
            while (!stopping_.load(std::memory_order_relaxed)) {
                buffer.clear();
                if (!decoder.decodeMore(buffer))
                    break;
                // Marked only once audio has come out, so a file without any leaves no marker, and
                // before its samples are written, so `render` cannot play them under the previous
                // token.
                if (!marked) {
                    while (!markers_.push(Marker{framesWritten_, item.token, item.normalizationGainDb, trimmed})
                           && !stopping_.load())
                        std::this_thread::sleep_for(std::chrono::milliseconds(3));
                    marked = true;
                }
                writeFrames(buffer);
            }
            resampler = decoder.resampler();
            if (!marked)
                throw DecodeError(DecodeErrorCode::noAudio, QStringLiteral("the file holds no audio"));
        } catch (const DecodeError& error) {
            {
                // The loop carries on with the next request. An item that fails midway keeps its
                // marker, and what it wrote is still played.
                std::lock_guard lock(mutex_);
                failures_.push_back(Failure{item.token, error.code(), error.message()});
            }
            wakeup_.notify();
        }
        std::lock_guard lock(mutex_);
        // Idle as soon as the end is marked: the render callback may reach it before this loop
        // turns, and the end is only news once nothing decodes.
        decoding_ = false;
        // Requests are queued under this lock too, so one is either seen here or comes after the
        // end marker.
        if (requests_.empty() && !stopping_.load())
            markers_.push(Marker{framesWritten_, 0, 0, false});
    }
}

// Needs `decoder_` to hold no thread, as assigning over a joinable std::thread ends the program;
// replaceItems joins through `clear` and appendItem asks first. `stopping_` is lowered before the
// new thread can read it.
void PlaybackEngine::startDecoder()
{
    if (shutDown_)
        return;
    stopping_.store(false);
    decoder_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "PlaybackDecode");
        decodeLoop(trims_);
    });
}

void PlaybackEngine::stopDecoder()
{
    {
        // The flag is raised under the lock so that the loop cannot miss it between testing its
        // condition and falling asleep. The thread may instead be waiting for ring room, hence the
        // epoch below.
        std::lock_guard lock(mutex_);
        stopping_.store(true);
        requests_.clear();
    }
    wake_.notify_all();
    roomEpoch_.fetch_add(1);
    roomEpoch_.notify_all();
    if (decoder_.joinable())
        decoder_.join();
}

std::vector<std::int64_t> PlaybackEngine::replaceItems(std::vector<Item> items)
{
    clear();
    std::vector<std::int64_t> tokens;
    {
        std::lock_guard lock(mutex_);
        for (auto& item : items) {
            // Tokens have to be above 0, as 0 and -1 have meanings of their own. `clear` leaves
            // the counter alone, so a stale token matches no new item.
            item.token = nextToken_++;
            startTimes_[item.token] = item.startSeconds;
            tokens.push_back(item.token);
            requests_.push_back(std::move(item));
        }
    }
    startDecoder();
    wake_.notify_all();
    return tokens;
}

std::int64_t PlaybackEngine::appendItem(Item item)
{
    item.token = nextToken_++;
    item.startSeconds = 0;
    startTimes_[item.token] = 0;
    endReported_ = false;
    const std::int64_t token = item.token;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(item));
    }
    if (!decoder_.joinable())
        startDecoder();
    wake_.notify_all();
    return token;
}

// Works only while the item still waits in `requests_`; once the decoder has taken it the answer
// is none. The new item keeps the place in the queue but gets a new token.
std::optional<std::int64_t> PlaybackEngine::replacePendingItem(std::int64_t token, Item item)
{
    std::lock_guard lock(mutex_);
    auto it = std::find_if(requests_.begin(), requests_.end(), [&](const Item& r) { return r.token == token; });
    if (it == requests_.end())
        return std::nullopt;
    item.token = nextToken_++;
    item.startSeconds = 0;
    startTimes_.erase(token);
    startTimes_[item.token] = 0;
    *it = std::move(item);
    return it->token;
}

bool PlaybackEngine::removePendingItem(std::int64_t token)
{
    std::lock_guard lock(mutex_);
    auto it = std::find_if(requests_.begin(), requests_.end(), [&](const Item& r) { return r.token == token; });
    if (it == requests_.end())
        return false;
    requests_.erase(it);
    startTimes_.erase(token);
    return true;
}

void PlaybackEngine::clear()
{
    // The decoder is joined first and the reset goes through whileStopped, because ring, markers
    // and counters are otherwise in use by both threads.
    stopDecoder();
    auto reset = [this] {
        samples_.clear();
        markers_.clear();
        framesRead_.store(0);
        framesIntoItem_.store(0);
        // Not 0, which `poll` would report as the end of an empty queue.
        audibleToken_.store(-1);
        lastItemToken_.store(0);
        for (SpanSlot& slot : spans_)
            slot.token.store(0);
    };
    if (output_)
        output_->whileStopped(reset);
    else
        reset();
    framesWritten_ = 0;
    lastSeenToken_ = -1;
    endReported_ = false;
    startTimes_.clear();
    std::lock_guard lock(mutex_);
    failures_.clear();
    decoding_ = false;
}

void PlaybackEngine::setPaused(bool paused)
{
    paused_ = paused;
    if (output_ && output_->isOpen())
        output_->setPaused(paused);
}

std::optional<std::int64_t> PlaybackEngine::currentToken() const
{
    const std::int64_t token = audibleToken_.load(std::memory_order_acquire);
    return token > 0 ? std::optional<std::int64_t>(token) : std::nullopt;
}

std::optional<std::int64_t> PlaybackEngine::lastHeardToken() const
{
    // Unlike audibleToken_ it stays on the last item once the end marker is reached.
    const std::int64_t token = lastItemToken_.load(std::memory_order_acquire);
    return token > 0 ? std::optional<std::int64_t>(token) : std::nullopt;
}

std::optional<PlaybackEngine::ItemSpan> PlaybackEngine::itemSpan(std::int64_t token) const
{
    if (token <= 0)
        return std::nullopt;
    const SpanSlot& slot = spans_[static_cast<std::size_t>(token) % spanSlots];
    if (slot.token.load(std::memory_order_acquire) != token)
        return std::nullopt;
    ItemSpan span{slot.first.load(std::memory_order_relaxed), slot.end.load(std::memory_order_acquire),
                  slot.trimmed.load(std::memory_order_relaxed)};
    if (slot.token.load(std::memory_order_acquire) != token)
        return std::nullopt; // taken by a newer item meanwhile
    return span;
}

// Before an item sounds this is the first start time on record, or 0. After that, a start of 30
// seconds and 88200 frames at 44100 give 32.
double PlaybackEngine::currentTime() const
{
    const auto token = currentToken();
    if (!token)
        return startTimes_.empty() ? 0.0 : startTimes_.begin()->second;
    auto it = startTimes_.find(*token);
    const double start = it == startTimes_.end() ? 0.0 : it->second;
    return start + double(framesIntoItem_.load(std::memory_order_relaxed)) / format_.sampleRate;
}

std::size_t PlaybackEngine::pendingItemCount() const
{
    std::lock_guard lock(mutex_);
    return requests_.size() + (decoding_ ? 1 : 0);
}

bool PlaybackEngine::isDecoderIdle() const
{
    std::lock_guard lock(mutex_);
    return requests_.empty() && !decoding_;
}

PlaybackEngine::Events PlaybackEngine::poll()
{
    Events events;
    const std::int64_t token = audibleToken_.load(std::memory_order_acquire);
    // Just the newest token is compared, so items passed between two polls are not reported one by
    // one.
    if (token != lastSeenToken_) {
        lastSeenToken_ = token;
        if (token > 0)
            events.advancedTo = token;
    }
    {
        std::lock_guard lock(mutex_);
        events.failures.swap(failures_);
        // Token 0 alone is not enough: it stays while an appended item is queued, being decoded or
        // waiting in the ring. endReported_ keeps later polls from repeating the event until an
        // item is appended or the queue is cleared.
        events.reachedEnd = !endReported_ && token == 0 && requests_.empty() && !decoding_
                            && samples_.readable() == 0 && markers_.readable() == 0;
        endReported_ = endReported_ || events.reachedEnd;
    }
    for (const auto& failure : events.failures)
        startTimes_.erase(failure.token);
    return events;
}

} // namespace Tolva
