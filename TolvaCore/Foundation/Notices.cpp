/*
 * Logs notices where they are posted and carries them to the main thread for display. The
 * overloads with a key only build the text, then end in the first post().
 */
#include "TolvaCore/Foundation/Notices.h"

#include "TolvaCore/Foundation/NoticeEvents.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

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
    // Logged before the lambda below moves the notice away.
    qCWarning(Log::app).noquote() << notice.text << notice.detail;
    VeskKitCore::onMainQueue([notice = std::move(notice)] {
        TOLVA_ASSERT_MAIN_THREAD();
        // Looked up when the turn runs, not at the post; the QPointer reads null once the events
        // object is destroyed.
        if (NoticeEvents* events = installed())
            emit events->posted(notice);
    });
}

void post(Notice::Kind kind, const char* key, QString detail)
{
    post(Notice{kind, VeskKitCore::localizedString(key, "Localizable"), std::move(detail)});
}

void post(Notice::Kind kind, const char* key, const QStringList& arguments, QString detail)
{
    QString text = VeskKitCore::localizedString(key, "Localizable");
    // "%1 of %2" with {"a", "b"} becomes "a of %2", then "a of b".
    for (const QString& argument : arguments)
        text = text.arg(argument);
    post(Notice{kind, std::move(text), std::move(detail)});
}

void install(NoticeEvents* events)
{
    TOLVA_ASSERT_MAIN_THREAD();
    installed() = events;
}

} // namespace Tolva::Notices
