#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

namespace Tolva {

// The one walk of a folder tree. Each folder is entered once, known by its device and inode, so a link
// that leads back up the tree or to a folder met before adds nothing; folders inside the tree are walked
// before any reached through a link, so a file or folder is reported by its own path when it has one
// there. A folder that cannot be listed is reported as such, never as empty: callers must not read a
// file missing from an incomplete walk as deleted. Any thread; one folder is open at a time.
namespace FolderWalk {

struct Rules {
    bool includeHidden = false;     // names beginning with "."
    bool followFolderLinks = false; // symbolic links to folders; links to files are always reported
};

// The library folder: hidden entries are the program's own (staging, half-done copies, journals) or the
// system's; songs may live behind links to folders.
inline constexpr Rules libraryRules{false, true};
// A folder as the user handed it over, and walks that remove files: every entry, hidden ones too (a
// placeholder is hidden by nature), and never through a link to a folder (a walk that removes never
// leaves the tree).
inline constexpr Rules asGivenRules{true, false};

// One entry met by the walk; valid only during the visit.
struct Entry {
    const QByteArray& path; // as reached, links not resolved
    const char* name;       // the last component
    int folderDescriptor;   // a file's open folder, for fstatat() and the like; -1 for a folder
    bool throughLink;       // the entry is a symbolic link, or lies below a folder reached through one
};

struct Visitor {
    // Regular files, and links to them.
    std::function<void(const Entry&)> file;
    // Each folder below the root (and link to one, when followed) once, just before it is entered;
    // false: not entered. None: every folder is entered.
    std::function<bool(const Entry&)> folder = {};
};

struct Failure {
    QString folder;
    int error = 0; // errno
};

struct Outcome {
    // The folders that could not be listed, the root among them when it could not.
    std::vector<Failure> unlisted;
    bool complete() const { return unlisted.empty(); }
    // "<folder>: <reason>" for the first few, for a log line.
    QString describe() const;
};

Outcome walk(const QString& root, Rules rules, const Visitor& visitor);

} // namespace FolderWalk
} // namespace Tolva
