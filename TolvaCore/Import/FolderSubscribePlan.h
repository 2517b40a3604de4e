#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace Tolva {

// What one run of a folder subscription does: which files to pull, which delivered songs to delete and
// which to keep although they left the folder. Pure.
namespace FolderSubscribePlan {

struct FolderFile {
    QString path;
    std::optional<qint64> size;             // none while the file is not on disk (a placeholder) or unreadable
    std::optional<QDateTime> newToFolder;   // the later of its birth and modification times

    static FolderFile of(const QString& path);
};

struct Plan {
    QStringList adds;
    QStringList deletions;
    QStringList kept;
    bool isEmpty() const { return adds.isEmpty() && deletions.isEmpty() && kept.isEmpty(); }
};

inline constexpr int addWindowSeconds = 300;
inline constexpr int previewDeletionThreshold = 6;

// `provenance`: song identifier → orphaned. A listing that failed or found nothing never yields a
// deletion or a kept song: only a complete listing of files on disk can say a song has left.
Plan make(const std::vector<FolderFile>& files, bool listingComplete, const std::optional<QDateTime>& lastSessionAt,
          bool mirrorDeletions, const QHash<QString, bool>& provenance, const QHash<QString, QDateTime>& localEdits,
          const QHash<QString, qint64>& librarySizes);

// Whether the user is asked first: the first session with anything to do, and every session that
// deletes songs (mirror deletions are always previewed).
bool needsPreview(const Plan& plan, bool firstSession);

} // namespace FolderSubscribePlan
} // namespace Tolva
