/*
 * Decides which progress event the panel shows. One event is current and at most one waits: show
 * either displays an event or queues it, and finish removes it, which brings up the waiting one or
 * hides the panel. The fraction and the suppression are kept apart from the events and last from
 * one to the next.
 */
#include "Tolva/Window/ProgressDisplay.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Graphics/Menu.h"
#include "VeskKitCore/Graphics/MenuItem.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace Tolva {

namespace {

QString text(const char* key, const char* table)
{
    return VeskKitCore::localizedString(QString::fromUtf8(key), QString::fromLatin1(table));
}

QString flagText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

} // namespace

// A prominent, indeterminate event titled "X" with no subtitle gives "X|nil|true|false". The menu
// plays no part, so events that differ only in their cancel action share an id.
QString ProgressEvent::id() const
{
    return QStringList{title, subtitle.value_or(QStringLiteral("nil")), flagText(isProminent), flagText(isDeterminate)}.join(
        QLatin1Char('|'));
}

ProgressEvent ProgressEvent::libraryUpdate()
{
    return {text("Updating Library…", "Library"), std::nullopt, false, true, nullptr, false, false};
}

ProgressEvent ProgressEvent::lyricsSearch()
{
    return {text("Lyrics.Searching", "PlayerView"), std::nullopt, true, false, nullptr, true, false};
}

ProgressEvent ProgressEvent::downloadFinding()
{
    return {text("Connections.Download.Finding", "Multipeer"), std::nullopt, true, false, nullptr, false, false};
}

ProgressEvent ProgressEvent::downloadProgress()
{
    return {text("Connections.Download.Progress", "Multipeer"), std::nullopt, true, true, nullptr, false, true};
}

ProgressEvent ProgressEvent::askingToSend()
{
    return {text("Multipeer.Asking.Title", "Multipeer"), std::nullopt, true, false, nullptr, false, false};
}

ProgressEvent ProgressEvent::nearbyImporting(std::function<void()> cancel)
{
    auto item = VeskKitCore::MenuItem::make(text("Import.Cancel", "Import"), {},
                                            [cancel = std::move(cancel)](VeskKitCore::MenuItem&) {
                                                // The menu item exists even when no cancel function
                                                // was given; choosing it then does nothing.
                                                if (cancel)
                                                    cancel();
                                            },
                                            {VeskKitCore::MenuElement::Attribute::destructive});
    return {text("Multipeer.Importing", "Multipeer"),
            text("Multipeer.Importing.Hint", "Multipeer"),
            true,
            true,
            VeskKitCore::Menu::make(QString(), {std::move(item)}),
            false,
            true};
}

ProgressDisplay::ProgressDisplay(ProgressPanelView& panel, QObject* parent) : QObject(parent), panel_(panel) { }

// A different event waits while one is current, and the single slot keeps the latest: with A
// shown, asking for B and then C drops B. With immediately set, the event replaces the current
// one, or is applied again if it is the same, and the queue stays as it was.
void ProgressDisplay::show(const ProgressEvent& event, bool immediately)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (current_ == event && !immediately)
        return;
    if (!(current_ == event)) {
        if (queued_ == event && !immediately)
            return;
        if (current_ && !immediately) {
            queued_ = event;
            return;
        }
    }
    current_ = event;
    panel_.apply(event);
    panel_.present(suppressed_ && !event.bypassesSuppression);
}

void ProgressDisplay::finish(const ProgressEvent& event)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (current_ == event) {
        if (!current_->confirmsCompletion) {
            advance();
            return;
        }
        // The desktop has no haptics: the checkmark alone confirms.
        QPointer<ProgressDisplay> self(this);
        // current_ stays set while the checkmark shows, so a different event shown meanwhile waits
        // in the queue. The QPointer covers a display destroyed before the callback runs.
        panel_.showCompletion(completionSeconds, [self] {
            if (self)
                self->advance();
        });
        return;
    }
    // An event finished while still waiting is dropped without ever being shown.
    if (queued_ == event)
        queued_.reset();
}

void ProgressDisplay::advance()
{
    // Has to be cleared before show is called below, or the next event would be queued again
    // instead of displayed.
    current_.reset();
    if (queued_) {
        const ProgressEvent next = std::move(*queued_);
        queued_.reset();
        show(next, false);
        return;
    }
    if (!panel_.isPresented())
        return;
    const double seconds = panel_.isProminent() ? prominentHideSeconds : hideSeconds;
    panel_.hideAway(seconds);
    // Each hide takes a new number. If another event appears and finishes before this delay ends,
    // the older callback sees a different number and leaves the newer hide alone.
    const std::uint64_t hiding = ++hiding_;
    QPointer<ProgressDisplay> self(this);
    VeskKitCore::delay(seconds, [self, hiding] {
        if (self && self->hiding_ == hiding && !self->panel_.isPresented())
            self->panel_.finishHiding();
    });
}

void ProgressDisplay::dismiss(bool suppressed)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Stored even when the current event bypasses suppression, so that the next show follows it.
    suppressed_ = suppressed;
    if (current_ && current_->bypassesSuppression)
        return;
    panel_.setStashed(suppressed);
}

void ProgressDisplay::resetProgress()
{
    // The bar jumps to 0 instead of running backwards, and later updates animate again.
    animatesProgress_ = false;
    overallProgress_ = 0;
    panel_.setProgress(0, false);
    animatesProgress_ = true;
}

void ProgressDisplay::setProgress(double fraction)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // std::clamp would let NaN through, so a non-finite value is ignored and the last fraction
    // stays. Finite values are limited: 1.3 becomes 1.0.
    if (!std::isfinite(fraction))
        return;
    overallProgress_ = std::clamp(fraction, 0.0, 1.0);
    panel_.setProgress(overallProgress_, animatesProgress_);
}

} // namespace Tolva
