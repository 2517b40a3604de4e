#include "Tolva/App/WindowNotices.h"

#include "TolvaCore/Foundation/Notices.h"
#include "TolvaCore/Library/Changes/LibraryNotifications.h"
#include "TolvaUI/Views/NoticeStack.h"

#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcNotices, "tolva.notices")

namespace Tolva {

namespace {

QString songTitle(const VeskKitCore::Notification& notification)
{
    const auto song = notification.userInfo.value(QStringLiteral("song")).value<SongPtr>();
    return song ? song->title().value_or(song->identifier()) : QString();
}

} // namespace

WindowNotices::WindowNotices(NoticeStack& stack) : stack_(&stack)
{
    auto& center = VeskKitCore::NotificationCenter::defaultCenter();
    observations_.push_back(center.addObserver(Notices::posted(), nullptr, [this](const VeskKitCore::Notification& posted) {
        TOLVA_ASSERT_MAIN_THREAD();
        if (const auto notice = Notice::fromUserInfo(posted.userInfo); notice && stack_)
            stack_->add(notice->text, notice->detail);
    }));
    observations_.push_back(center.addObserver(LibraryNotifications::writeFailed(), nullptr, [this](const VeskKitCore::Notification& failed) {
        TOLVA_ASSERT_MAIN_THREAD();
        if (stack_)
            stack_->add(VeskKitCore::localizedString(QStringLiteral("Notices.WriteFailed")),
                        failed.userInfo.value(LibraryNotifications::messageKey()).toString());
    }));
    // A song the player could not play, or whose measured loudness could not be written to its file.
    observations_.push_back(center.addObserver(PlayerNotifications::itemFailed(), nullptr, [this](const VeskKitCore::Notification& failed) {
        TOLVA_ASSERT_MAIN_THREAD();
        const QString title = songTitle(failed);
        const QString error = failed.userInfo.value(QStringLiteral("error")).toString();
        qCWarning(lcNotices) << "Could not play" << title << error;
        if (stack_)
            stack_->add(VeskKitCore::localizedString(QStringLiteral("Notices.PlaybackFailed")).arg(title), error);
    }));
    observations_.push_back(center.addObserver(PlayerNotifications::gainWriteFailed(), nullptr, [this](const VeskKitCore::Notification& failed) {
        TOLVA_ASSERT_MAIN_THREAD();
        const QString title = songTitle(failed);
        qCWarning(lcNotices) << "Could not write the loudness of" << title << "error" << failed.userInfo.value(QStringLiteral("error")).toInt();
        if (stack_)
            stack_->add(VeskKitCore::localizedString(QStringLiteral("Notices.GainWriteFailed")).arg(title), QString());
    }));
}

} // namespace Tolva
