/*
 * Keeps one overall total for a transfer beside the per-file entries; only names given to addChild
 * count towards it, and clearing it leaves the entries themselves.
 */
#include "TolvaCore/Nearby/Files/DownloadProgressModel.h"

#include <algorithm>

namespace Tolva::Multipeer {

void DownloadProgressModel::startOverall(qint64 totalUnits)
{
    overallTotal_ = totalUnits;
    children_.clear();
}

void DownloadProgressModel::addToOverall(qint64 units)
{
    if (overallTotal_)
        *overallTotal_ += units;
}

void DownloadProgressModel::clearOverall()
{
    overallTotal_.reset();
    children_.clear();
}

void DownloadProgressModel::addChild(const QString& name)
{
    if (overallTotal_)
        children_.insert(name);
}

double DownloadProgressModel::overallFraction() const
{
    if (!overallTotal_ || *overallTotal_ <= 0)
        return 0.0;
    // Three files make a total of 30: one done, one half done and one stub give 10 + 5 + 0, so
    // 0.5.
    double done = 0.0;
    for (const QString& name : children_) {
        const auto found = fileProgress.constFind(name);
        if (found != fileProgress.constEnd() && !found->stub)
            done += found->fraction() * unitsPerFile;
    }
    return std::clamp(done / static_cast<double>(*overallTotal_), 0.0, 1.0);
}

void DownloadProgressModel::stubUnlessRunning(const QString& name)
{
    const auto found = fileProgress.constFind(name);
    // A standing stub, at 1 of 100, also counts as under way and stays.
    if (found != fileProgress.constEnd() && found->fraction() != 1.0)
        return;
    fileProgress.insert(name, FileProgress::makeStub());
}

} // namespace Tolva::Multipeer
