/*
 * Turns a folder listing and the library's records into the adds, deletions and kept songs of one
 * run. FolderFile::of takes the size and dates from the disk, and make compares them with the last
 * session's time and the delivered songs' sizes. needsPreview then says whether the user is asked
 * about the result.
 */
#include "TolvaCore/Import/FolderSubscribePlan.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>

namespace Tolva::FolderSubscribePlan {

FolderFile FolderFile::of(const QString& path)
{
    FolderFile file{path, std::nullopt, std::nullopt};
    const QFileInfo info(path);
    const bool exists = info.isFile();
    // While the file itself is not on disk, its dates come from the hidden placeholder beside it:
    // for "a.mp3" that is ".a.mp3.icloud". The size stays none.
    const QFileInfo probe = exists ? info : QFileInfo(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".icloud"));
    if (!probe.exists())
        return file;
    const QDateTime modified = probe.lastModified();
    const QDateTime born = probe.birthTime();
    if (modified.isValid() && born.isValid())
        file.newToFolder = std::max(modified, born);
    else if (modified.isValid())
        file.newToFolder = modified;
    else if (born.isValid())
        file.newToFolder = born;
    if (exists)
        file.size = info.size();
    return file;
}

Plan make(const std::vector<FolderFile>& files, bool listingComplete, const std::optional<QDateTime>& lastSessionAt,
          bool mirrorDeletions, const QHash<QString, bool>& provenance, const QHash<QString, QDateTime>& localEdits,
          const QHash<QString, qint64>& librarySizes)
{
    Plan plan;
    // The window reaches back 300 seconds: after a session at 12:00:00, a file dated 11:56:00 is
    // listed again, one dated exactly 11:55:00 is not.
    const std::optional<QDateTime> threshold =
        lastSessionAt ? std::optional<QDateTime>(lastSessionAt->addSecs(-addWindowSeconds)) : std::nullopt;
    for (const FolderFile& file : files) {
        if (!threshold || !file.newToFolder || *file.newToFolder > *threshold)
            plan.adds << file.path;
    }
    if (!listingComplete || files.empty())
        return plan;
    QSet<qint64> sizes;
    for (const FolderFile& file : files) {
        // One file of unknown size ends the search for departed songs, since it could be any of
        // them.
        if (!file.size)
            return plan;
        sizes.insert(*file.size);
    }
    for (auto entry = provenance.begin(); entry != provenance.end(); ++entry) {
        if (entry.value())
            continue;
        const auto size = librarySizes.constFind(entry.key());
        // Songs are matched by size alone: a delivered song counts as present while a listed file
        // has the same byte count.
        if (size == librarySizes.constEnd() || sizes.contains(size.value()))
            continue;
        if (mirrorDeletions && !localEdits.contains(entry.key()))
            plan.deletions << entry.key();
        else
            plan.kept << entry.key();
    }
    return plan;
}

bool needsPreview(const Plan& plan, bool firstSession)
{
    if (plan.isEmpty())
        return false;
    return firstSession || !plan.deletions.isEmpty();
}

} // namespace Tolva::FolderSubscribePlan
