#include "TolvaCore/Import/ImportShortfall.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QFileInfo>

namespace Tolva {

namespace {

QString text(const char* key)
{
    return VeskKitCore::localizedString(QString::fromLatin1(key), QStringLiteral("Import"));
}

} // namespace

std::optional<Notice> ImportShortfall::notice() const
{
    if (isEmpty())
        return std::nullopt;
    const QString skippedLine = text("Import.Incomplete.Skipped").arg(skipped.size());
    QStringList detail;
    if (stopped)
        detail << *stopped;
    if (stopped && !skipped.isEmpty())
        detail << skippedLine;
    if (!skipped.isEmpty()) {
        QStringList names;
        for (qsizetype index = 0; index < skipped.size() && index < namesShown; ++index)
            names << QFileInfo(skipped[index]).fileName();
        if (skipped.size() > namesShown)
            names << text("Import.Incomplete.More").arg(skipped.size() - namesShown);
        detail << names.join(QStringLiteral(", "));
    }
    if (foldersUnread && (stopped || !skipped.isEmpty()))
        detail << text("Import.Incomplete.Unread");
    const QString headline = stopped ? text("Import.Incomplete.Stopped")
                                     : !skipped.isEmpty() ? skippedLine : text("Import.Incomplete.Unread");
    return Notice{Notice::Kind::importIncomplete, headline, detail.join(u'\n')};
}

void ImportShortfall::post() const
{
    if (std::optional<Notice> made = notice())
        Notices::post(std::move(*made));
}

ImportShortfallReport::~ImportShortfallReport()
{
    shortfall_.post();
}

void ImportShortfallReport::skip(const QString& path)
{
    const std::lock_guard lock(mutex_);
    shortfall_.skipped << path;
}

} // namespace Tolva
