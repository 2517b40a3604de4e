#include "TolvaCore/Foundation/Notices.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Logging/LogCategories.h"
#include "VeskKitCore/Notifications/NotificationCenter.h"

namespace Tolva {

namespace {
const QString kindKey = QStringLiteral("kind");
const QString textKey = QStringLiteral("text");
const QString detailKey = QStringLiteral("detail");
constexpr int lastKind = static_cast<int>(Notice::Kind::syncReport);
} // namespace

QVariantMap Notice::toUserInfo() const
{
    return {{kindKey, static_cast<int>(kind)}, {textKey, text}, {detailKey, detail}};
}

std::optional<Notice> Notice::fromUserInfo(const QVariantMap& userInfo)
{
    bool ok = false;
    const int kind = userInfo.value(kindKey).toInt(&ok);
    if (!ok || kind < 0 || kind > lastKind || !userInfo.contains(textKey))
        return std::nullopt;
    return Notice{static_cast<Notice::Kind>(kind), userInfo.value(textKey).toString(), userInfo.value(detailKey).toString()};
}

namespace Notices {

const QString& posted()
{
    static const QString name = QStringLiteral("Tolva notice posted.");
    return name;
}

void post(Notice notice)
{
    qCWarning(Log::app).noquote() << notice.text << notice.detail;
    VeskKitCore::onMainQueue([userInfo = notice.toUserInfo()] {
        VeskKitCore::NotificationCenter::defaultCenter().post(posted(), nullptr, userInfo);
    });
}

} // namespace Notices

} // namespace Tolva
