#include "TolvaCore/Foundation/Notices.h"

#include "TolvaCore/Foundation/NoticeEvents.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QPointer>

namespace Tolva::Notices {

namespace {

// Read and written on the main thread only.
QPointer<NoticeEvents>& installed()
{
    static QPointer<NoticeEvents> events;
    return events;
}

} // namespace

void post(Notice notice)
{
    qCWarning(Log::app).noquote() << notice.text << notice.detail;
    VeskKitCore::onMainQueue([notice = std::move(notice)] {
        TOLVA_ASSERT_MAIN_THREAD();
        if (NoticeEvents* events = installed())
            emit events->posted(notice);
    });
}

void install(NoticeEvents* events)
{
    TOLVA_ASSERT_MAIN_THREAD();
    installed() = events;
}

} // namespace Tolva::Notices
