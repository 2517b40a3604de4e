#pragma once

#include "TolvaModel/Lyrics/TimedLyrics.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>

namespace Tolva {

// The state behind the synced lyrics: the current line (looked for at most ten times a second, with the
// latest time), and the pause of automatic scrolling while the user scrolls, which ends 3 s after the
// last scroll. A tap on a line asks its owner to seek. Main thread only.
class TimedLyricsModel : public QObject {
    Q_OBJECT
public:
    explicit TimedLyricsModel(std::optional<TimedLyrics> lyrics, QObject* parent = nullptr);

    const std::optional<TimedLyrics>& lyrics() const { return lyrics_; }
    void setLyrics(std::optional<TimedLyrics> lyrics);
    double currentTime() const { return time_; }
    void updateTime(double seconds);
    std::optional<int> currentLineIndex() const { return currentLine_; }
    bool isUserScrolling() const { return userScrolling_; }
    void userDidScroll();
    void seekToLine(int index);
    void updateCurrentLine(double seconds);

    std::function<void(double)> onSeekRequested;
    static constexpr double throttleInterval = 0.1;
    static constexpr double autoScrollResumeDelay = 3.0;

signals:
    void currentLineChanged(std::optional<int> line);
    void userScrollingChanged(bool scrolling);

private:
    std::optional<TimedLyrics> lyrics_;
    double time_ = 0;
    bool throttling_ = false;
    std::optional<int> currentLine_;
    bool userScrolling_ = false;
    std::uint64_t resumeGeneration_ = 0;
};

} // namespace Tolva
