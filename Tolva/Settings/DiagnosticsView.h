#pragma once

#include "Tolva/Settings/ListeningDiagnostics.h"
#include "TolvaModel/Entities/EntityPointers.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/CoalescedCall.h"

#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QStackedWidget;

namespace Tolva {

class ArtworkEvents;
class Library;
class ListeningDiagnosticsSection;
class PlayTracker;

// The developers' diagnostics window (Help ▸ Diagnostics): three stored developer settings (placeholder
// artwork, a backdrop debug flag, the backdrop's loop speed), demonstrations of the progress panel and of
// the up next note, two buttons that announce a library change, and the listening statistics. A list
// opened from the statistics replaces the form until Back. Every text is plain English. GUI thread.
class DiagnosticsView : public QWidget {
    Q_OBJECT
public:
    struct Services {
        std::weak_ptr<Library> library;
        std::weak_ptr<PlayTracker> tracker;
        ListeningDiagnostics::Records listening; // none: the statistics read as empty
        // Told when fake artwork is switched, so shown artwork is loaded again; none: not told.
        ArtworkEvents* artworkEvents = nullptr;
        // Shows (true) or finishes (false) the nearby-import event on the window's progress panel.
        std::function<void(bool show)> progress;
        // Presents the up next note for the songs.
        std::function<void(const SongList& songs)> upNext;
        std::function<void(std::function<void()>)> inBackground; // none: the thread pool
        std::function<QWidget*()> syncPanel;                     // nearby syncing's raw state; none: no such section
        double standardDelay = 2.4;                                // before a demonstration acts
    };

    static const VeskKitCore::Defaults::Key& usesFakeArtworkKey();     // "usesFakeArtwork"
    static const VeskKitCore::Defaults::Key& debugPlayerBackdropKey(); // "debugPlayerBackdrop"
    static const VeskKitCore::Defaults::Key& backdropLoopSpeedKey();   // "backdropLoopSpeed"
    static constexpr double defaultLoopSpeed = 64;

    explicit DiagnosticsView(Services services, QWidget* parent = nullptr);

    QCheckBox* fakeArtworkSwitch() const { return fakeArtwork_; }
    QCheckBox* debugBackdropSwitch() const { return debugBackdrop_; }
    QSlider* loopSpeedSlider() const { return loopSpeed_; }
    QLabel* loopSpeedText() const { return loopSpeedText_; }
    ListeningDiagnosticsSection* statistics() const { return statistics_; }
    // The button with this text; none when there is no such button.
    QPushButton* button(const QString& text) const;
    // The page shown: the form, or a list opened from it.
    QWidget* currentPage() const;

    // The first `count` visible songs after the delay, each alone and one second apart when `inARow`.
    void notifyUpNext(int count, bool inARow);

private:
    QWidget* makeForm();
    void openList(QWidget* page);
    void showLoopSpeed();

    Services services_;
    // Tells the artwork events on the next turn, once however often the switch flipped in this one.
    std::unique_ptr<VeskKitCore::CoalescedCall> artworkSwitched_;
    QStackedWidget* pages_;
    QPushButton* back_;
    QCheckBox* fakeArtwork_ = nullptr;
    QCheckBox* debugBackdrop_ = nullptr;
    QSlider* loopSpeed_ = nullptr;
    QLabel* loopSpeedText_ = nullptr;
    ListeningDiagnosticsSection* statistics_ = nullptr;
};

} // namespace Tolva
