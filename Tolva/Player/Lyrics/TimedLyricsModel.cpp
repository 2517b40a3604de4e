/*
 * Turns a stream of playing times into line changes and keeps the pause of automatic scrolling.
 * updateTime only notes the time and starts a delayed look, which goes through updateCurrentLine
 * and signals only when the index differs. Both delayed calls hold the model through a QPointer,
 * so it may be destroyed while they are pending.
 */
#include "Tolva/Player/Lyrics/TimedLyricsModel.h"

#include "Tolva/Player/Lyrics/LyricTiming.h"

#include "VeskKitCore/Dispatch/Dispatch.h"

#include <QPointer>

namespace Tolva {

TimedLyricsModel::TimedLyricsModel(std::optional<TimedLyrics> lyrics, QObject* parent) : QObject(parent), lyrics_(std::move(lyrics))
{
    updateTime(0);
}

void TimedLyricsModel::setLyrics(std::optional<TimedLyrics> lyrics)
{
    lyrics_ = std::move(lyrics);
    time_ = 0;
    currentLine_.reset();
    // Looks at once, outside the throttle. Time and line are reset first: a look still pending
    // then uses 0 and not the old lyrics' time, and a first line with the same index as before is
    // still signalled.
    updateCurrentLine(0);
}

void TimedLyricsModel::updateTime(double seconds)
{
    time_ = seconds;
    if (throttling_)
        return;
    // One look per interval, with the latest time of that interval.
    throttling_ = true;
    QPointer<TimedLyricsModel> self(this);
    VeskKitCore::delay(throttleInterval, [self] {
        if (!self)
            return;
        self->throttling_ = false;
        self->updateCurrentLine(self->time_);
    });
}

void TimedLyricsModel::updateCurrentLine(double seconds)
{
    const std::optional<int> line = lyrics_ ? currentLyricLine(lyrics_->lines, seconds) : std::nullopt;
    if (line == currentLine_)
        return;
    currentLine_ = line;
    emit currentLineChanged(line);
}

void TimedLyricsModel::userDidScroll()
{
    if (!userScrolling_) {
        userScrolling_ = true;
        emit userScrollingChanged(true);
    }
    // Scrolls at 0 s and 2 s start timers that fire at 3 s and 5 s; the first finds generation 1
    // against 2 and does nothing, so the pause ends at 5 s.
    const std::uint64_t generation = ++resumeGeneration_;
    QPointer<TimedLyricsModel> self(this);
    VeskKitCore::delay(autoScrollResumeDelay, [self, generation] {
        // Only the timer started last ends the pause.
        if (!self || self->resumeGeneration_ != generation || !self->userScrolling_)
            return;
        self->userScrolling_ = false;
        emit self->userScrollingChanged(false);
    });
}

void TimedLyricsModel::seekToLine(int index)
{
    // The handler is checked too, since calling an empty std::function throws.
    if (!lyrics_ || index < 0 || index >= static_cast<int>(lyrics_->lines.size()) || !onSeekRequested)
        return;
    onSeekRequested(lyrics_->lines[static_cast<std::size_t>(index)].time);
}

} // namespace Tolva
