/*
 * Lists a folder tree with POSIX calls and a loop instead of recursion, handing files and folders
 * to the visitor's callbacks. Pending folders wait in a stack, links to folders in a separate
 * queue that is used when the stack is empty. Each one taken is identified by stat(), checked
 * against the visited set, offered to the visitor, opened and read; entryType() sorts what is
 * found into files to report and folders to queue. An error is added to the outcome and the walk
 * goes on with the next folder.
 */
#include "TolvaCore/Import/FolderWalk.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <deque>
#include <set>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tolva::FolderWalk {

namespace {

// A folder open for listing, closed when it goes out of scope.
class OpenFolder {
public:
    explicit OpenFolder(const QByteArray& path)
    {
        // O_DIRECTORY makes the open fail on anything but a folder, and O_CLOEXEC keeps the
        // descriptor out of programs started meanwhile.
        const int descriptor = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor < 0) {
            error_ = errno;
            return;
        }
        // On success the stream owns the descriptor and closedir() closes both; on failure it is
        // still ours to close, after errno is saved, since close() may change it.
        directory_ = ::fdopendir(descriptor);
        if (!directory_) {
            error_ = errno;
            ::close(descriptor);
        }
    }
    ~OpenFolder()
    {
        if (directory_)
            ::closedir(directory_);
    }
    // A copy would close the same stream a second time.
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    explicit operator bool() const { return directory_ != nullptr; }
    DIR* get() const { return directory_; }
    // Borrowed from the stream: call it only when the folder is open, and don't use the number
    // after this object is gone.
    int descriptor() const { return ::dirfd(directory_); }
    int error() const { return error_; }

private:
    DIR* directory_ = nullptr;
    int error_ = 0;
};

struct Pending {
    QByteArray path;
    // An offset, not a pointer, so it stays right when the path is moved between the lists; -1
    // marks the root.
    qsizetype nameAt = 0; // where the last component starts
    bool throughLink = false;
};

// Matches "." and ".." but not ".a" or "..a". The walk tests this even when hidden entries are
// wanted, because ".." leads out of the folder.
bool isDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

QByteArray childPath(const QByteArray& folder, const char* name)
{
    const auto length = static_cast<qsizetype>(std::strlen(name));
    QByteArray path;
    path.reserve(folder.size() + 1 + length);
    path.append(folder);
    // The root folder already ends in a slash: "/" and "a" give "/a", while "/m" and "a" give
    // "/m/a".
    if (!folder.endsWith('/'))
        path.append('/');
    path.append(name, length);
    return path;
}

// The entry's type, links followed; DT_UNKNOWN for what is neither file nor folder or cannot be looked
// up (a broken link, an entry gone meanwhile).
unsigned char entryType(int folder, const dirent& entry, bool& isLink)
{
    unsigned char type = entry.d_type;
    struct stat status {};
    // Some file systems leave the type out of the listing; only then is the entry itself looked
    // up, without following a link, so that a link is still recognised as one.
    if (type == DT_UNKNOWN) {
        if (::fstatat(folder, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            return DT_UNKNOWN;
        type = S_ISLNK(status.st_mode) ? DT_LNK : S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    isLink = type == DT_LNK;
    if (!isLink)
        return type;
    // Without the no-follow flag this looks at the link's target, and fails when the link is
    // broken.
    if (::fstatat(folder, entry.d_name, &status, 0) != 0)
        return DT_UNKNOWN;
    return S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_UNKNOWN;
}

} // namespace

QString Outcome::describe() const
{
    QStringList lines;
    // With five failures this gives three reasons followed by "and 2 more".
    for (std::size_t index = 0; index < unlisted.size() && index < 3; ++index)
        lines << unlisted[index].folder + QStringLiteral(": ") + qt_error_string(unlisted[index].error);
    if (unlisted.size() > 3)
        lines << QStringLiteral("and %1 more").arg(unlisted.size() - 3);
    return lines.join(QStringLiteral("; "));
}

Outcome walk(const QString& root, Rules rules, const Visitor& visitor)
{
    Outcome outcome;
    // Inode numbers are unique only within one device, so the pair is the key.
    std::set<std::pair<dev_t, ino_t>> visited;
    // Folders of the tree, the next on top; those reached through links wait until the tree is done.
    std::vector<Pending> folders;
    std::deque<Pending> linked;
    std::vector<Pending> found;
    QByteArray start = QFile::encodeName(root);
    // "/music//" becomes "/music", while a lone "/" stays.
    while (start.size() > 1 && start.endsWith('/'))
        start.chop(1);
    folders.push_back({std::move(start), -1, false});
    while (!folders.empty() || !linked.empty()) {
        Pending current;
        if (!folders.empty()) {
            current = std::move(folders.back());
            folders.pop_back();
        } else {
            current = std::move(linked.front());
            linked.pop_front();
        }
        const bool isRoot = current.nameAt < 0;
        struct stat identity {};
        // stat() follows links, so a linked folder is known by its target and matches that
        // folder's own entry in the visited set.
        if (::stat(current.path.constData(), &identity) != 0) {
            outcome.unlisted.push_back({QFile::decodeName(current.path), errno});
            continue;
        }
        if (visited.contains({identity.st_dev, identity.st_ino}))
            continue;
        // The root is entered without asking, as it has no name offset to build an Entry from. A
        // refused folder is not marked visited, so another path to it is offered again.
        if (!isRoot && visitor.folder
            && !visitor.folder(Entry{current.path, current.path.constData() + current.nameAt, -1, current.throughLink}))
            continue;
        // Marked before opening, so a folder that cannot be opened is reported once even if a link
        // leads to it too.
        visited.insert({identity.st_dev, identity.st_ino});
        const OpenFolder folder(current.path);
        if (!folder) {
            outcome.unlisted.push_back({QFile::decodeName(current.path), folder.error()});
            continue;
        }
        const int descriptor = folder.descriptor();
        found.clear();
        for (;;) {
            // readdir() returns null both at the end and on an error, and errno alone tells them
            // apart; it is cleared before each call because the work in between, the visitor's
            // included, may have set it.
            errno = 0;
            const dirent* entry = ::readdir(folder.get());
            if (!entry) {
                // A listing cut short is as incomplete as one that never started.
                if (errno != 0)
                    outcome.unlisted.push_back({QFile::decodeName(current.path), errno});
                break;
            }
            if (isDotOrDotDot(entry->d_name) || (!rules.includeHidden && entry->d_name[0] == '.'))
                continue;
            bool isLink = false;
            const unsigned char type = entryType(descriptor, *entry, isLink);
            if (type == DT_REG) {
                const QByteArray path = childPath(current.path, entry->d_name);
                if (visitor.file)
                    visitor.file(Entry{path, entry->d_name, descriptor, current.throughLink || isLink});
            } else if (type == DT_DIR && (!isLink || rules.followFolderLinks)) {
                QByteArray path = childPath(current.path, entry->d_name);
                // For "/m/ab" the size is 5 and the name is 2 bytes long, so the name starts at 3.
                const qsizetype nameAt = path.size() - static_cast<qsizetype>(std::strlen(entry->d_name));
                // A real subfolder inherits the mark of the folder it lies in, so whatever is
                // below a followed link counts as reached through it.
                if (isLink)
                    linked.push_back({std::move(path), nameAt, true});
                else
                    found.push_back({std::move(path), nameAt, current.throughLink});
            }
        }
        // Entered in the order listed.
        for (auto next = found.rbegin(); next != found.rend(); ++next)
            folders.push_back(std::move(*next));
    }
    return outcome;
}

} // namespace Tolva::FolderWalk
