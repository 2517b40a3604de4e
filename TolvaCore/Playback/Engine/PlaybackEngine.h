#pragma once

#include "Platform/Audio/AudioOutput.h"
#include "TolvaCore/Playback/Audio/AudioTap.h"
#include "TolvaCore/Playback/Audio/LoudnessMeter.h"
#include "TolvaCore/Playback/Engine/EngineWakeup.h"
#include "TolvaCore/Playback/Engine/GaplessTrimCache.h"
#include "TolvaCore/Playback/Engine/ItemDecoder.h"
#include "TolvaCore/Playback/Engine/SpscRing.h"

#include <QString>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace Tolva {

// Decodes a window of items (the current one and the next) on its own thread into a lock-free ring,
// and renders the ring through the tap into the output on the output's thread. Items follow each other
// in the ring without a gap; a marker at each item's first frame tells the render callback where the
// item starts (and which normalisation gain it carries), so a join is exact to the sample.
//
// Nothing polls it: whenever `poll()` would have news (an item was reached, everything was heard, a
// decode failed, the output failed) the engine says so through `wakeup()`.
//
// Threads: the public calls are the main thread's. The decoding thread owns the decoders and writes the
// sample and marker rings; the render callback reads them and owns the tap's filter state; the two
// meet only in the rings and in atomics. Requests and failures pass between the main and the decoding
// thread under `mutex_` (never taken by the render callback).
class PlaybackEngine {
public:
    struct Item {
        std::int64_t token = 0; // set by the engine
        QString path;
        double startSeconds = 0;
        float normalizationGainDb = 0;
        bool applyGaplessTrim = true;
    };
    struct Failure {
        std::int64_t token = 0;
        DecodeErrorCode code = DecodeErrorCode::decoderFailed;
        QString message;
    };
    // Where an item was heard on the output's frame clock, which counts every frame sent to the device,
    // silence included: [first, end).
    struct ItemSpan {
        std::uint64_t first = 0;
        std::uint64_t end = 0;
        bool trimmed = false; // it was given an end before the file's own
    };
    struct Events {
        std::optional<std::int64_t> advancedTo; // the output reached this item's first frame
        bool reachedEnd = false;                // everything requested has been heard
        std::vector<Failure> failures;
    };

    explicit PlaybackEngine(std::unique_ptr<Platform::AudioOutput> output);
    ~PlaybackEngine();

    // Opens the output at 44.1 kHz stereo (or what the device gives). Throws AudioOutputError; the
    // engine then stays without sound until a later call succeeds.
    void openOutput();
    bool hasOutput() const { return output_ && output_->isOpen(); }
    // The open output stopped working (its device went away).
    bool outputFailed() const { return output_ && output_->isOpen() && output_->hasFailed(); }
    // Closes the output and opens the chosen device again (the default when it is gone). Throws AudioOutputError (the output then
    // stays closed). Answers whether the audio already decoded was kept: it is dropped (and the items
    // must be requested again) when the new device's format differs.
    bool reopenOutput();
    QString outputRoute() const { return output_ ? output_->route() : QStringLiteral("none"); }
    // The output's devices and the one chosen for its next opening (empty: the system's default).
    std::vector<Platform::AudioDevice> outputDevices() { return output_ ? output_->devices() : std::vector<Platform::AudioDevice>{}; }
    void setOutputDevice(const QString& id)
    {
        if (output_)
            output_->setDevice(id);
    }
    QString outputDevice() const { return output_ ? output_->device() : QString(); }
    QString openedOutputDevice() const { return output_ ? output_->openedDevice() : QString(); }
    // True once since devices last came or went.
    bool takeOutputDevicesChanged() { return devicesChanged_.exchange(false); }
    Platform::AudioFormat format() const { return format_; }
    AudioTap& tap() { return tap_; }
    // The meter is fed with the item of this token, as it comes from the decoder; none feeds nothing.
    LoudnessMeter& loudnessMeter() { return meter_; }
    void setMeasuredItem(std::optional<std::int64_t> token) { measuredToken_.store(token.value_or(0)); }

    // Replaces the window: the first item plays from its start time, the others follow. Answers the
    // tokens given to the items.
    std::vector<std::int64_t> replaceItems(std::vector<Item> items);
    std::int64_t appendItem(Item item);
    // Puts the item in place of a requested one whose decoding has not begun; none when it has.
    std::optional<std::int64_t> replacePendingItem(std::int64_t token, Item item);
    // Drops a requested item whose decoding has not begun; false when it has.
    bool removePendingItem(std::int64_t token);
    void clear();
    // Stops and joins the decoding thread and closes the output for good: later requests decode
    // nothing. The program calls it before it ends, so no thread of the engine runs into the end of
    // the process. Idempotent.
    void shutDown();
    bool isShutDown() const { return shutDown_; }
    void setPaused(bool paused);
    bool isPaused() const { return paused_; }

    // The item being heard (none before its first frame) and the time within it.
    std::optional<std::int64_t> currentToken() const;
    // The last item heard, also after the output has passed its end.
    std::optional<std::int64_t> lastHeardToken() const;
    // None once the item is more than a few items back, or before its first frame was heard.
    std::optional<ItemSpan> itemSpan(std::int64_t token) const;
    double currentTime() const;
    std::size_t pendingItemCount() const;
    Events poll();
    // Signalled when `poll()` has news or the output failed; the main loop watches it.
    EngineWakeup& wakeup() { return wakeup_; }

    // Tests: frames waiting in the ring, and whether the decoder has nothing left to do.
    std::size_t bufferedFrames() const { return samples_.readable() / static_cast<std::size_t>(format_.channels); }
    bool isDecoderIdle() const;
    bool hasDecodingThread() const { return decoder_.joinable(); }
    GaplessTrimCache& gaplessTrims() { return trims_; }

private:
    struct Marker {
        std::uint64_t frame = 0;
        std::int64_t token = 0; // 0: the end of what was requested
        float gainDb = 0;
        bool trimmed = false;
    };

    struct SpanSlot {
        std::atomic<std::int64_t> token{0};
        std::atomic<std::uint64_t> first{0};
        std::atomic<std::uint64_t> end{0};
        std::atomic<bool> trimmed{false};
    };
    static constexpr std::size_t spanSlots = 8;

    void render(float* out, int frames);
    void decodeLoop(GaplessTrimCache& trims);
    void stopDecoder();
    void startDecoder();
    void writeFrames(const std::vector<float>& samples);
    void waitForRoom(std::size_t channels);
    std::size_t refillRoom() const { return samples_.capacity() / 2; }

    EngineWakeup wakeup_; // before the output, whose failure handler signals it
    std::atomic<bool> devicesChanged_{false}; // set by the output's devices handler, on any thread
    std::unique_ptr<Platform::AudioOutput> output_;
    Platform::AudioFormat format_;
    AudioTap tap_;
    LoudnessMeter meter_;
    std::atomic<std::int64_t> measuredToken_{0};
    bool paused_ = true;

    SpscRing<float> samples_;
    SpscRing<Marker> markers_;
    // Written by the render callback.
    std::atomic<std::uint64_t> framesRead_{0};
    std::atomic<std::uint64_t> framesIntoItem_{0};
    std::atomic<std::int64_t> audibleToken_{-1};
    std::atomic<std::int64_t> lastItemToken_{0};
    std::atomic<std::uint64_t> outputFrames_{0};
    std::array<SpanSlot, spanSlots> spans_{};
    // Written by the decoding thread.
    std::uint64_t framesWritten_ = 0;
    // The decoder sleeps on `roomEpoch_` while the ring is full; the render callback moves it.
    std::atomic<bool> decoderWaiting_{false};
    std::atomic<int> roomEpoch_{0};

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Item> requests_;
    std::vector<Failure> failures_;
    bool decoding_ = false;
    std::atomic<bool> stopping_{false};
    // Made before the decoding thread starts and gone only after it was joined.
    GaplessTrimCache trims_;
    std::thread decoder_;

    // Main thread.
    std::int64_t nextToken_ = 1;
    std::int64_t lastSeenToken_ = -1;
    bool endReported_ = false;
    bool shutDown_ = false;
    std::map<std::int64_t, double> startTimes_;
};

} // namespace Tolva
