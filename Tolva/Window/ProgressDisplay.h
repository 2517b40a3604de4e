#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace VeskKitCore {
class Menu;
}

namespace Tolva {

// One piece of background work as the floating panel shows it. Two events are the same when their texts
// and the two look flags agree: a host builds its event anew each time and must still find the one on
// show; the menu and the behaviour flags take no part.
struct ProgressEvent {
    QString title;
    std::optional<QString> subtitle;
    bool isProminent = false;   // springs in full size, opens itself for a while, hides slower
    bool isDeterminate = false; // a ring with a fraction instead of a spinner
    std::shared_ptr<const VeskKitCore::Menu> menu;
    bool bypassesSuppression = false; // shown in place even while the window is covered
    bool confirmsCompletion = false;  // its end is confirmed with a checkmark before the panel moves on

    // Title, subtitle (or its absence) and the two flags, joined by "|".
    QString id() const;
    friend bool operator==(const ProgressEvent& a, const ProgressEvent& b)
    {
        return a.title == b.title && a.subtitle == b.subtitle && a.isProminent == b.isProminent
               && a.isDeterminate == b.isDeterminate;
    }

    // The events the program shows; texts are looked up on each call.
    static ProgressEvent libraryUpdate();
    static ProgressEvent lyricsSearch();
    static ProgressEvent downloadFinding();
    static ProgressEvent downloadProgress();
    static ProgressEvent askingToSend(); // a nearby device asks to send files
    // Files arriving from a nearby device; its menu offers `cancel`.
    static ProgressEvent nearbyImporting(std::function<void()> cancel = {});
};

// What the display drives: the panel that draws and moves. GUI thread.
class ProgressPanelView {
public:
    virtual ~ProgressPanelView() = default;
    virtual void apply(const ProgressEvent& event) = 0;
    // Nothing when already presented, so its stashed state stays.
    virtual void present(bool stashed) = 0;
    virtual void setStashed(bool stashed) = 0;
    // Confirms the end with a checkmark for `seconds`, then runs `then`; at once when not presented. An
    // event applied meanwhile drops `then`.
    virtual void showCompletion(double seconds, std::function<void()> then) = 0;
    virtual bool isPresented() const = 0;
    virtual bool isProminent() const = 0;
    // Marks the panel not presented and moves it away over `seconds`.
    virtual void hideAway(double seconds) = 0;
    // The end of hiding: the view goes and is no longer stashed.
    virtual void finishHiding() = 0;
    virtual void setProgress(double fraction, bool animated) = 0;
};

// Which background work the panel shows: the event on show and at most one waiting behind it (a newer
// one replaces it), when an end is confirmed, when the panel goes, and whether it is tucked away while a
// full-screen view covers the window. Holds no widget. GUI thread only; its delayed steps run on the main
// queue and hold it weakly.
class ProgressDisplay : public QObject {
    Q_OBJECT
public:
    static constexpr double completionSeconds = 2.0;
    static constexpr double prominentHideSeconds = 0.42;
    static constexpr double hideSeconds = 0.32;

    explicit ProgressDisplay(ProgressPanelView& panel, QObject* parent = nullptr);

    // With `immediately` the event goes on the panel at once, and the one on show is dropped; otherwise
    // it waits behind the event on show.
    void show(const ProgressEvent& event, bool immediately);
    void finish(const ProgressEvent& event);
    // True while a full-screen view covers the window.
    void dismiss(bool suppressed);

    // Hosts reset the fraction before showing a determinate event, and report it as it moves.
    void resetProgress();
    void setProgress(double fraction);

    const std::optional<ProgressEvent>& currentEvent() const { return current_; }
    const std::optional<ProgressEvent>& queuedEvent() const { return queued_; }
    double overallProgress() const { return overallProgress_; }
    bool isSuppressed() const { return suppressed_; }

private:
    void advance();

    ProgressPanelView& panel_;
    std::optional<ProgressEvent> current_;
    std::optional<ProgressEvent> queued_;
    double overallProgress_ = 0;
    bool animatesProgress_ = true;
    bool suppressed_ = false;
    std::uint64_t hiding_ = 0; // the hide whose end may still come
};

} // namespace Tolva
