#include "Tolva/App/WindowNotices.h"

#include "TolvaCore/Foundation/Notices.h"
#include "TolvaCore/Library/Changes/LibraryNotifications.h"
#include "TolvaUI/Views/NoticeStack.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

namespace Tolva {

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
}

} // namespace Tolva
