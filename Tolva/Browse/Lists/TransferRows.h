#pragma once

#include "TolvaCore/Nearby/Files/DownloadProgressModel.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace Tolva::TransferRows {

// One row of the transfers list: a copy of one file's progress at the moment it was taken.
struct Item {
    QString filename;
    double fractionCompleted = 0.0;
    qint64 completedUnitCount = 0;
    qint64 totalUnitCount = 0;
    std::optional<qint64> throughput; // bytes a second; absent when the progress reports none
    bool isIndeterminate = false;
    bool operator==(const Item&) const = default;
};

// One row per file of the progress, in the hash's own order (which means nothing: the list sorts).
// Values are copied as reported, with no clamping; a file expected but not begun is indeterminate.
// The model reports no throughput. GUI thread, like the model.
std::vector<Item> makeItems(const QHash<QString, Multipeer::FileProgress>& fileProgress);

// The list's order: files under way first, least done first; then those waiting (nothing done, no
// number, or not begun at all), then those done, each of these by name.
void sort(std::vector<Item>& items);

// The line under a row's bar: "Complete", the bytes done of all (and the speed, when there is one), or
// "Waiting..." for a file not begun (indeterminate), whose counts are a placeholder's.
QString statusText(const Item& item);
// How full the row's bar stands: empty for a file not begun.
double shownFraction(const Item& item);

} // namespace Tolva::TransferRows
