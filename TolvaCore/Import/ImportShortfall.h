#pragma once

#include "TolvaCore/Foundation/Notices.h"

#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

namespace Tolva {

// What one import run could not do: the files it skipped (unreadable, not audio, not stored) and why it
// stopped, if it did. The user hears of it once per run, in one notice.
struct ImportShortfall {
    // Names shown in a notice at most; the rest are counted.
    static constexpr int namesShown = 5;

    QStringList skipped;            // the files, in the order met
    std::optional<QString> stopped; // why the run ended before it was done
    bool foldersUnread = false;     // a folder could not be listed

    bool isEmpty() const { return skipped.isEmpty() && !stopped && !foldersUnread; }
    // None when there is nothing to tell.
    std::optional<Notice> notice() const;
    // Any thread; nothing when there is nothing to tell.
    void post() const;
};

// Gathers the shortfall of a run whose files finish on several threads, and posts its notice once,
// when the last holder lets go.
class ImportShortfallReport {
public:
    ImportShortfallReport() = default;
    ~ImportShortfallReport();
    ImportShortfallReport(const ImportShortfallReport&) = delete;
    ImportShortfallReport& operator=(const ImportShortfallReport&) = delete;

    // Any thread.
    void skip(const QString& path);

private:
    std::mutex mutex_;
    ImportShortfall shortfall_;
};

} // namespace Tolva
