#include "Tolva/Window/ProgressFeeds.h"

#include "Tolva/Window/ProgressPanel.h"

#include "TolvaCore/Import/FolderSourceDownloader.h"
#include "TolvaCore/Library/Changes/LibraryNotifications.h"
#include "TolvaCore/Nearby/Trust/Multipeer.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

namespace Tolva {

// Called on any thread: keeps the latest fraction and moves the panel once per interval; completion
// goes at once.
class ProgressFeeds::Observer final : public LibraryUpdateObserving, public std::enable_shared_from_this<Observer> {
public:
    explicit Observer(QPointer<ProgressFeeds> feeds) : feeds_(std::move(feeds)) {}

    void libraryUpdateProgress(double fraction, bool isComplete) override
    {
        if (isComplete) {
            VeskKitCore::onMainQueue([feeds = feeds_] {
                if (feeds)
                    feeds->libraryUpdateProgressed(1.0, true);
            });
            return;
        }
        latest_.store(fraction);
        if (scheduled_.exchange(true))
            return;
        VeskKitCore::delay(progressInterval, [feeds = feeds_, self = weak_from_this()] {
            const auto living = self.lock();
            if (!living)
                return;
            living->scheduled_.store(false);
            if (feeds)
                feeds->libraryUpdateProgressed(living->latest_.load(), false);
        });
    }

private:
    QPointer<ProgressFeeds> feeds_;
    std::atomic<double> latest_{0};
    std::atomic<bool> scheduled_{false};
};

namespace {

ProgressPanel::Event libraryUpdate()
{
    return {ProgressFeeds::libraryUpdateEvent,
            VeskKitCore::localizedString(QStringLiteral("Updating Library…"), QStringLiteral("Library")), true};
}

ProgressPanel::Event download(const QString& event)
{
    return {event, VeskKitCore::localizedString(QStringLiteral("Connections.Download.Progress"), QStringLiteral("Multipeer")), true};
}

// A notification handler that runs `handle` on the main queue while the feeds live.
std::function<void(const VeskKitCore::Notification&)> onMainQueueOf(
    QPointer<ProgressFeeds> self, std::function<void(ProgressFeeds&, const VeskKitCore::Notification&)> handle)
{
    return [self, handle = std::move(handle)](const VeskKitCore::Notification& notification) {
        VeskKitCore::onMainQueue([self, handle, notification] {
            if (self)
                handle(*self, notification);
        });
    };
}

} // namespace

ProgressPanel::Event ProgressFeeds::nearbyImporting()
{
    return download(nearbyReceiveEvent);
}

ProgressFeeds::ProgressFeeds(ProgressPanel& panel, std::function<bool()> isUpdating, QObject* parent)
    : QObject(parent), panel_(panel), isUpdating_(std::move(isUpdating)), observer_(std::make_shared<Observer>(QPointer<ProgressFeeds>(this)))
{
    QPointer<ProgressFeeds> self(this);
    auto& center = VeskKitCore::NotificationCenter::defaultCenter();
    const auto onMain = [self](std::function<void(ProgressFeeds&, const VeskKitCore::Notification&)> handle) {
        return onMainQueueOf(self, std::move(handle));
    };
    observations_.push_back(center.addObserver(LibraryNotifications::didStartUpdate(), nullptr,
        onMain([](ProgressFeeds& feeds, const VeskKitCore::Notification& notification) {
            feeds.libraryStartedUpdating(notification.userInfo.value(LibraryNotifications::isUserRequestedKey()).toBool());
        })));
    followDownloads(QString::fromLatin1(FolderSourceDownloader::startedNotification),
                    QString::fromLatin1(FolderSourceDownloader::progressedNotification),
                    QString::fromLatin1(FolderSourceDownloader::finishedNotification), folderPullEvent);
    followDownloads(Multipeer::Notifications::startedReceivingFiles(), Multipeer::Notifications::receivingFilesProgress(),
                    Multipeer::Notifications::stoppedReceivingFiles(), nearbyReceiveEvent);
}

void ProgressFeeds::followDownloads(const QString& started, const QString& progressed, const QString& finished, const QString& event)
{
    const QPointer<ProgressFeeds> self(this);
    const auto onMain = [self](std::function<void(ProgressFeeds&, const VeskKitCore::Notification&)> handle) {
        return onMainQueueOf(self, std::move(handle));
    };
    auto& center = VeskKitCore::NotificationCenter::defaultCenter();
    observations_.push_back(center.addObserver(started, nullptr, onMain([event](ProgressFeeds& feeds, const VeskKitCore::Notification&) {
        feeds.panel_.show(download(event), true);
        feeds.resetRing();
    })));
    observations_.push_back(center.addObserver(progressed, nullptr,
        onMain([](ProgressFeeds& feeds, const VeskKitCore::Notification& notification) {
            const QVariant progress = notification.userInfo.value(QStringLiteral("progress"));
            // Only a fraction moves the ring; any other value is ignored.
            const int type = progress.typeId();
            if (type == QMetaType::Double || type == QMetaType::Float)
                feeds.panel_.setProgress(progress.toDouble());
        })));
    observations_.push_back(center.addObserver(finished, nullptr, onMain([event](ProgressFeeds& feeds, const VeskKitCore::Notification&) {
        feeds.panel_.finish(event);
    })));
}

ProgressFeeds::~ProgressFeeds() = default;

std::shared_ptr<LibraryUpdateObserving> ProgressFeeds::updateObserver() const
{
    return observer_;
}

void ProgressFeeds::resetRing()
{
    panel_.setProgress(0);
}

void ProgressFeeds::libraryStartedUpdating(bool userRequested)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!isUpdating_ || !isUpdating_())
        return;
    pendingShow_ = 0; // a show still waiting from an earlier start is dropped
    resetRing();
    if (userRequested) {
        panel_.show(libraryUpdate(), false);
        return;
    }
    const std::uint64_t show = pendingShow_ = ++nextShow_;
    QPointer<ProgressFeeds> self(this);
    VeskKitCore::delay(automaticUpdateDelay, [self, show] {
        if (!self || self->pendingShow_ != show)
            return;
        self->pendingShow_ = 0;
        if (self->isUpdating_())
            self->panel_.show(libraryUpdate(), false);
    });
}

void ProgressFeeds::libraryUpdateProgressed(double fraction, bool complete)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!complete) {
        panel_.setProgress(fraction);
        return;
    }
    panel_.setProgress(1.0);
    pendingShow_ = 0;
    panel_.finish(libraryUpdateEvent);
}

} // namespace Tolva
