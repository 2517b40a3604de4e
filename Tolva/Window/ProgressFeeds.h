#pragma once

#include "Tolva/Window/ProgressPanel.h"
#include "TolvaModel/Library/LibraryRoles.h"

#include "VeskKitCore/Notifications/NotificationCenter.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace Tolva {

// Which work the progress panel shows: library updates (one the user asked for at once, an automatic
// one only once it has run 3 s), pulls from folder sources and songs received from nearby devices. Progress reported from any thread is
// throttled: the panel is moved at most once per interval, to the latest value. GUI thread, except the
// update observer's callback.
class ProgressFeeds : public QObject {
    Q_OBJECT
public:
    static inline const QString libraryUpdateEvent = QStringLiteral("libraryUpdate");
    static inline const QString folderPullEvent = QStringLiteral("folderPull");
    static inline const QString nearbyReceiveEvent = QStringLiteral("nearbyReceive");
    // The panel's event for files coming from a nearby device.
    static ProgressPanel::Event nearbyImporting();
    static constexpr double automaticUpdateDelay = 3.0;
    static constexpr double progressInterval = 0.1;

    // `isUpdating` answers whether the library is updating now.
    ProgressFeeds(ProgressPanel& panel, std::function<bool()> isUpdating, QObject* parent = nullptr);
    ~ProgressFeeds() override;

    // The library's update observer: hand it to the library, which holds it weakly.
    std::shared_ptr<LibraryUpdateObserving> updateObserver() const;

    void libraryStartedUpdating(bool userRequested);
    void libraryUpdateProgressed(double fraction, bool complete);

private:
    class Observer;

    void resetRing();
    // Shows a download under `event` from its start, follows the fraction its progress posts carry under
    // "progress", and ends it.
    void followDownloads(const QString& started, const QString& progressed, const QString& finished, const QString& event);

    ProgressPanel& panel_;
    std::function<bool()> isUpdating_;
    std::uint64_t pendingShow_ = 0; // the delayed show that may still run; 0 for none
    std::uint64_t nextShow_ = 0;
    std::shared_ptr<Observer> observer_;
    std::vector<VeskKitCore::NotificationObservation> observations_;
};

} // namespace Tolva
