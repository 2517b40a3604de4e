#include "Tolva/Browse/Lists/TransferRows.h"

#include <QLocale>

#include <algorithm>

namespace Tolva::TransferRows {

std::vector<Item> makeItems(const QHash<QString, Multipeer::FileProgress>& fileProgress)
{
    std::vector<Item> items;
    if (fileProgress.isEmpty())
        return items;
    items.reserve(static_cast<std::size_t>(fileProgress.size()));
    for (auto entry = fileProgress.constBegin(); entry != fileProgress.constEnd(); ++entry) {
        const Multipeer::FileProgress& progress = *entry;
        items.push_back({entry.key(), progress.fraction(), progress.completed, progress.total, std::nullopt, progress.stub});
    }
    return items;
}

namespace {

enum class Stage { running, waiting, complete };

Stage stageOf(const Item& item)
{
    // A fraction that is not a number fails both comparisons: it waits. So does a file expected but not
    // begun, whatever fraction its placeholder reports.
    if (item.fractionCompleted >= 1.0)
        return Stage::complete;
    if (item.fractionCompleted > 0.0 && !item.isIndeterminate)
        return Stage::running;
    return Stage::waiting;
}

} // namespace

double shownFraction(const Item& item)
{
    return item.isIndeterminate && item.fractionCompleted < 1.0 ? 0.0 : item.fractionCompleted;
}

void sort(std::vector<Item>& items)
{
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        const Stage stage = stageOf(a);
        if (stage != stageOf(b))
            return stage < stageOf(b);
        // Ties go by name, so rows that did not move keep their place from one refresh to the next.
        if (stage == Stage::running && a.fractionCompleted != b.fractionCompleted)
            return a.fractionCompleted < b.fractionCompleted;
        return a.filename < b.filename;
    });
}

QString statusText(const Item& item)
{
    if (item.fractionCompleted >= 1.0)
        return QStringLiteral("Complete");
    // An indeterminate file has no bytes to tell, only a placeholder's.
    if (!item.isIndeterminate) {
        const QLocale locale;
        QString text = locale.formattedDataSize(item.completedUnitCount) + QStringLiteral(" / ") + locale.formattedDataSize(item.totalUnitCount);
        if (item.throughput && *item.throughput > 0)
            text += QStringLiteral(" \u2014 ") + locale.formattedDataSize(*item.throughput) + QStringLiteral("/s");
        return text;
    }
    return QStringLiteral("Waiting...");
}

} // namespace Tolva::TransferRows
