#pragma once

#include "TolvaUI/Cells/ProgressSource.h"
#include "TolvaUI/Theme/Theme.h"

#include "TolvaModel/Entities/EntityPointers.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Tolva {

// The small round button of rows and tiles: what it offers, how it is coloured, and, for a download
// button, the transfer of its song or collection, found by polling its progress source. It holds the
// state; rows and tiles paint it (ActionButtonPainter) and forward taps to it.
// State: GUI thread only. Polling goes through the main scheduler, so virtual time drives it in tests.
class CellActionButton : public std::enable_shared_from_this<CellActionButton> {
public:
    enum class Kind { play, add, download };
    enum class VisualStyle { overArtwork, prominent, prominentWhite, minimal, floating };
    enum class DownloadState { downloading, done };

    static std::shared_ptr<CellActionButton> make();
    ~CellActionButton();

    Kind kind() const { return kind_; }
    void setKind(Kind kind);
    VisualStyle visualStyle() const { return visualStyle_; }
    void setVisualStyle(VisualStyle style) { visualStyle_ = style; }
    const Theme& theme() const { return theme_; }
    void setTheme(const Theme& theme) { theme_ = theme; }

    const MediaEntityPtr& entity() const { return entity_; }
    // A different entity restarts the tracking.
    void setEntity(const MediaEntityPtr& entity);
    // Always restarts the tracking.
    void setProgressSource(std::shared_ptr<const ProgressSource> source);
    bool isWaiting() const { return isWaiting_; }
    void setWaiting(bool waiting);

    std::optional<DownloadState> downloadState() const { return downloadState_; }
    std::optional<double> overallProgress() const { return overallProgress_; }
    bool isInteractionEnabled() const { return !downloadState_.has_value(); }
    // Seconds between polls, or none while no poll is scheduled.
    std::optional<double> pollInterval() const;

    // The symbol to draw for the present kind and state, or empty while a ring is shown.
    QString imageName() const;
    QString accessibilityLabel() const;

    // After the owner's tap action ran.
    void didTap();
    // The device the files come from went away, as the progress source tells.
    void peerLost();
    void resetForReuse();

    // Called after every change that alters what the button shows.
    void setChangeHandler(std::function<void()> handler) { onChange_ = std::move(handler); }

    // The key of the song's file among the source's keys: the exact file name first, else a key that
    // the decoded file path ends with at a path-component boundary (the longest, then the first in key
    // order).
    static std::optional<QString> progressKey(const Song& song, const std::map<QString, TransferProgressPtr>& progress);

private:
    CellActionButton();

    void restartProgressTracking();
    void refreshProgress(bool fromTimer);
    bool hasProgressSetChanged() const;
    void clearProgress();
    void updateProgressDisplay();
    void updateDownloadStateFromTracking();
    void setDownloadState(std::optional<DownloadState> state);
    void setOverallProgress(std::optional<double> progress);
    void scheduleProgressTimer(bool slow);
    void stopTimer();
    std::optional<QString> keyFor(const SongPtr& song, const std::map<QString, TransferProgressPtr>& map) const;
    SongList collectionSongs() const;
    void changed();

    Kind kind_ = Kind::play;
    VisualStyle visualStyle_ = VisualStyle::minimal;
    Theme theme_ = Theme::current();
    MediaEntityPtr entity_;
    std::shared_ptr<const ProgressSource> progressSource_;
    bool isWaiting_ = false;
    std::optional<DownloadState> downloadState_;
    TransferProgressPtr songProgress_;
    std::optional<std::vector<TransferProgressPtr>> collectionProgress_;
    std::optional<double> overallProgress_;
    // Each schedule gets a new generation; a firing of an older one does nothing.
    std::uint64_t timerGeneration_ = 0;
    bool timerRunning_ = false;
    bool isTimerSlow_ = true;
    std::function<void()> onChange_;
    std::unique_ptr<QObject> peerLostContext_; // ends the following of the source's device
};

} // namespace Tolva
