#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

namespace Tolva::Multipeer {

// How far one expected file has come. A stub stands for a file expected but not begun.
struct FileProgress {
    qint64 completed = 0;
    qint64 total = 0;
    bool stub = false;

    static FileProgress makeStub() { return {1, 100, true}; }
    double fraction() const { return total > 0 ? static_cast<double>(completed) / static_cast<double>(total) : 0.0; }
    bool isComplete() const { return total > 0 && completed >= total; }
};

// The progress of the files a transfer brings, per file name and overall: every file weighs the same
// units of the whole. Main thread.
class DownloadProgressModel {
public:
    static constexpr qint64 unitsPerFile = 10;

    QHash<QString, FileProgress> fileProgress;

    bool hasOverall() const { return overallTotal_.has_value(); }
    void startOverall(qint64 totalUnits);
    void addToOverall(qint64 units);
    void clearOverall();
    // The file's entry counts into the whole from now on.
    void addChild(const QString& name);
    // 0 without an overall progress.
    double overallFraction() const;
    // Files expected get a stub, unless an entry under way stands already; a finished entry is replaced.
    void stubUnlessRunning(const QString& name);

private:
    std::optional<qint64> overallTotal_;
    QSet<QString> children_;
};

} // namespace Tolva::Multipeer
