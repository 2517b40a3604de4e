/*
 * Turns repeated looks at the folder into one notice per disappearance, through a single flag
 * shared by all callers.
 */
#include "TolvaCore/Foundation/LibraryFolderPresence.h"

#include "TolvaCore/Foundation/Notices.h"

#include <QFileInfo>

#include <atomic>

namespace Tolva::LibraryFolderPresence {

namespace {
std::atomic<bool> reportedGone{false};
} // namespace

void note(const QString& folder, bool present)
{
    if (present) {
        reportedGone = false;
        return;
    }
    // Sets the flag and reads its old value in one step, so of two threads reporting at once only
    // one posts.
    if (reportedGone.exchange(true))
        return;
    Notices::post(Notice::Kind::folderUnavailable, "Notices.LibraryFolderUnavailable", {folder}, {});
}

void look(const QString& folder)
{
    note(folder, QFileInfo(folder).isDir());
}

} // namespace Tolva::LibraryFolderPresence
