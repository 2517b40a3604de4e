#include "TolvaCore/Import/FileStore.h"

#include "TolvaCore/Import/FileDescriptor.h"
#include "TolvaCore/Import/FolderWalk.h"
#include "TolvaCore/Import/ImportPaths.h"
#include "TolvaCore/Metadata/StagedCopyName.h"

#include "TolvaModel/Library/EntityStrings.h"

#include "VeskKitCore/Logging/LogCategories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tolva {

namespace {

constexpr qint64 chunkSize = 1 << 20;

// Exactly `size` bytes, and the source ends there: a file that shrinks or grows while it is copied,
// or a read error, fails the copy.
bool copyBytes(int input, int output, off_t size)
{
    // A file system that shares extents copies nothing: the copy is the source's blocks until either
    // changes. Where it cannot (another file system, ext4), the kernel copies.
    if (size > 0 && ::ioctl(output, FICLONE, input) == 0) {
        struct stat cloned {};
        return ::fstat(output, &cloned) == 0 && cloned.st_size == size;
    }
    off_t copied = 0;
    // The kernel copies within the file system; files that claim no size (procfs) are read instead.
    if (size > 0) {
        while (copied < size) {
            const ssize_t moved = ::copy_file_range(input, nullptr, output, nullptr, static_cast<size_t>(size - copied), 0);
            if (moved < 0 && errno == EINTR)
                continue;
            if (moved <= 0)
                break;
            copied += moved;
        }
    }
    char buffer[64 * 1024];
    while (true) {
        const ssize_t got = ::read(input, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = ::write(output, buffer + written, static_cast<size_t>(got - written));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return false;
            written += put;
        }
        copied += got;
    }
    return copied == size;
}

// rename(2) that fails with EEXIST instead of replacing what stands at the destination.
int placeWithoutReplacing(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray destination = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, destination.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // A file system without the flag: a hard link is just as exclusive.
    if (::link(source.constData(), destination.constData()) != 0)
        return -1;
    ::unlink(source.constData());
    return 0;
}

// Whether files made without a name (O_TMPFILE) can be given one here: cleared the first time a file
// system or a missing /proc says no, for the life of the process.
std::atomic<bool> unnamedFilesAvailable{true};

bool unnamedFilesWork()
{
    return unnamedFilesAvailable.load(std::memory_order_relaxed);
}

void unnamedFilesUnavailable()
{
    if (unnamedFilesAvailable.exchange(false))
        qCDebug(Log::import) << "Copies go through temporary names: files without a name cannot be linked here";
}

// The errors of an O_TMPFILE open that mean the kernel or the file system cannot make such files.
bool unnamedFilesUnsupported(int error)
{
    const bool unsupported = error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
    if (unsupported)
        unnamedFilesUnavailable();
    return unsupported;
}

enum class Linked { linked, taken, failed, unsupported };

// Gives the open file without a name its name, failing with EEXIST instead of replacing what stands
// there. Through /proc, as a link by descriptor alone needs a privilege.
Linked linkWithoutReplacing(int descriptor, const QString& destination)
{
    const QByteArray handle = "/proc/self/fd/" + QByteArray::number(descriptor);
    if (::linkat(AT_FDCWD, handle.constData(), AT_FDCWD, QFile::encodeName(destination).constData(), AT_SYMLINK_FOLLOW) == 0)
        return Linked::linked;
    const int error = errno;
    if (error == EEXIST)
        return Linked::taken;
    // No /proc, or a file system that will not link such a file.
    struct stat handleStatus {};
    const bool unsupported = error == EOPNOTSUPP || error == EPERM || (error == ENOENT && ::lstat(handle.constData(), &handleStatus) != 0);
    errno = error;
    return unsupported ? Linked::unsupported : Linked::failed;
}

} // namespace

FileStore::FileStore(QString libraryFolder)
    : libraryFolder_(ImportPaths::resolved(libraryFolder)),
      inbox_(ImportPaths::resolved(ImportPaths::stagingFolder(libraryFolder_, ImportPaths::inboxName))),
      received_(ImportPaths::resolved(ImportPaths::stagingFolder(libraryFolder_, ImportPaths::receivedName))),
      folderDescriptor_(::open(QFile::encodeName(libraryFolder_).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC))
{
}

bool FileStore::isInsideLibrary(const QString& resolvedPath) const
{
    return resolvedPath.startsWith(libraryFolder_ + u'/');
}

QString FileStore::organizedPath(const SongDataContainer& record) const
{
    // Files without such tags read them as empty texts: those are unknown too.
    auto named = [](const std::optional<QString>& text, const QString& unknown) {
        return text && !text->trimmed().isEmpty() ? *text : unknown;
    };
    const QString artist = ImportPaths::sanitizedComponent(named(record.albumArtistName, EntityStrings::unknownArtist()));
    const QString album = ImportPaths::sanitizedComponent(named(record.albumTitle, EntityStrings::unknownAlbum()));
    const QString fileName = record.assetURL.fileName();
    QString name;
    if (record.title && !record.title->trimmed().isEmpty()) {
        const QString extension = fileName.section(u'.', -1);
        const bool numbered = record.albumTrackNumber > 0 && record.albumTrackNumber != TagValues::noNumber;
        const QString number = numbered ? QString::asprintf("%02lld ", static_cast<long long>(record.albumTrackNumber)) : QString();
        name = ImportPaths::sanitizedComponent(number + *record.title, extension);
    } else {
        name = ImportPaths::sanitizedComponent(fileName);
    }
    return libraryFolder_ + QStringLiteral("/Artists/") + artist + u'/' + album + u'/' + name;
}

QString FileStore::flatPath(const SongDataContainer& record) const
{
    return libraryFolder_ + u'/' + ImportPaths::sanitizedComponent(record.assetURL.fileName());
}

std::optional<QString> FileStore::flatCopyOf(const QString& source, const std::optional<SizeAndTime>& stamp) const
{
    // The flat name is looked at first: a file never stored (most of a new import) costs one look, not two.
    const QString name = ImportPaths::sanitizedComponent(source.mid(source.lastIndexOf(u'/') + 1));
    const QString destination = libraryFolder_ + u'/' + name;
    std::optional<SizeAndTime> original = stamp;
    for (int number = 0;; ++number) {
        const QString candidate = number == 0 ? destination : numberedName(destination, number);
        // By its name in the open library folder, when it is open: no path to walk.
        struct stat existing {};
        const int looked = folderDescriptor_.valid()
            ? ::fstatat(folderDescriptor_.get(), QFile::encodeName(candidate.mid(libraryFolder_.size() + 1)).constData(), &existing,
                        AT_SYMLINK_NOFOLLOW)
            : ::lstat(QFile::encodeName(candidate).constData(), &existing);
        if (looked != 0)
            return std::nullopt;
        if (!original) {
            struct stat status {};
            if (::stat(QFile::encodeName(source).constData(), &status) != 0 || !(original = SizeAndTime::of(status)))
                return std::nullopt;
        }
        if (SizeAndTime::of(existing) == original)
            return candidate;
    }
}

std::vector<bool> FileStore::present(const std::vector<QString>& relativePaths) const
{
    // The names of each folder asked about, listed once: a folder of a whole flat library is read in a
    // few large steps instead of a look per file.
    std::unordered_map<QString, FolderNames> listed;
    std::vector<bool> found;
    found.reserve(relativePaths.size());
    for (const QString& path : relativePaths) {
        const qsizetype slash = path.lastIndexOf(u'/');
        const QString folder = slash < 0 ? QString() : path.left(slash);
        auto names = listed.find(folder);
        if (names == listed.end())
            names = listed.emplace(folder, namesIn(folder)).first;
        found.push_back(names->second.contains(QFile::encodeName(path.mid(slash + 1)).constData()));
    }
    return found;
}

FileStore::FolderNames FileStore::namesIn(const QString& relativeFolder) const
{
    const QByteArray folder = relativeFolder.isEmpty() ? QByteArrayLiteral(".") : QFile::encodeName(relativeFolder);
    const int opened = folderDescriptor_.valid()
        ? ::openat(folderDescriptor_.get(), folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
        : ::open(QFile::encodeName(libraryFolder_ + u'/' + relativeFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    FolderNames names;
    if (opened < 0)
        return names;
    // The listing owns the descriptor from here on.
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(opened), &::closedir);
    if (!listing) {
        ::close(opened);
        return names;
    }
    while (const dirent* entry = ::readdir(listing.get()))
        names.add(entry->d_name);
    names.sort();
    return names;
}

void FileStore::FolderNames::add(const char* name)
{
    const std::size_t length = std::strlen(name);
    names_.push_back({text_.size(), length});
    text_.append(name, length);
}

void FileStore::FolderNames::sort()
{
    std::sort(names_.begin(), names_.end(), [this](Span left, Span right) { return view(left) < view(right); });
}

bool FileStore::FolderNames::contains(const char* name) const
{
    return std::binary_search(names_.begin(), names_.end(), std::string_view(name),
                              [this](const auto& left, const auto& right) { return view(left) < view(right); });
}

bool FileStore::isStaging(const QString& resolvedPath) const
{
    for (const QString* staging : {&inbox_, &received_}) {
        if (resolvedPath == *staging || resolvedPath.startsWith(*staging + u'/'))
            return true;
    }
    return false;
}

bool FileStore::holds(const QString& resolvedPath) const
{
    return isInsideLibrary(resolvedPath) && !isStaging(resolvedPath);
}

bool FileStore::mayMove(const QString& resolvedSource) const
{
    return isInsideLibrary(resolvedSource) || isStaging(resolvedSource);
}

std::optional<QString> FileStore::preparedFolder(const QString& folder) const
{
    {
        const std::lock_guard lock(foldersMutex_);
        if (const auto known = preparedFolders_.constFind(folder); known != preparedFolders_.constEnd())
            return *known;
    }
    const QString resolvedFolder = ImportPaths::resolved(folder);
    if (resolvedFolder != libraryFolder_ && !isInsideLibrary(resolvedFolder))
        return std::nullopt;
    if (!QDir().mkpath(resolvedFolder)) {
        qCWarning(Log::import).noquote() << "Cannot create the folder" << resolvedFolder;
        return std::nullopt;
    }
    const std::lock_guard lock(foldersMutex_);
    preparedFolders_.insert(folder, resolvedFolder);
    return resolvedFolder;
}

std::optional<QString> FileStore::store(const QString& source, const QString& destination, const Placing& placing,
                                        std::optional<SizeAndTime>* copiedFrom) const
{
    const qsizetype slash = destination.lastIndexOf(u'/');
    const QString name = destination.mid(slash + 1);
    const std::optional<QString> folder = slash > 0 ? preparedFolder(destination.left(slash)) : std::nullopt;
    QString target = folder ? *folder + u'/' + name : QString();
    if (!folder || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || !isInsideLibrary(target)) {
        qCWarning(Log::import).noquote() << "Refusing a destination outside the library folder:" << destination;
        return std::nullopt;
    }
    const QString resolvedSource = ImportPaths::resolved(source);
    const bool moving = mayMove(resolvedSource);
    const QString wanted = target;
    while (true) {
        const Probe found = probe(source, resolvedSource, wanted);
        if (found.stored) {
            if (moving && !found.isSource)
                QFile::remove(source);
            // The source was read and compared byte for byte: what it is now stands for that copy.
            struct stat status {};
            if (copiedFrom && !moving && ::stat(QFile::encodeName(source).constData(), &status) == 0)
                *copiedFrom = SizeAndTime::of(status);
            return found.stored;
        }
        const QFileInfo from(resolvedSource);
        const QFileInfo taken(wanted);
        // A numbered name the file already has beside its destination is kept.
        if (found.free != wanted && from.absolutePath() == taken.absolutePath() && from.suffix() == taken.suffix()
            && from.fileName().startsWith(taken.completeBaseName() + QStringLiteral(" (")))
            return source;
        target = found.free;
        Placed placed = moving ? moveInto(source, target, placing) : copyInto(source, target, placing, Times::kept, copiedFrom);
        // Another volume: copy, then remove the original only once the copy is whole.
        if (moving && placed == Placed::failed && errno == EXDEV) {
            placed = copyInto(source, target, placing, Times::kept);
            if (placed == Placed::placed)
                QFile::remove(source);
        }
        if (placed == Placed::placed)
            return target;
        if (placed == Placed::refused)
            return std::nullopt;
        if (placed == Placed::failed) {
            qCWarning(Log::import).noquote() << "Could not store" << source << "in the library folder:" << qt_error_string(errno);
            return std::nullopt;
        }
        // Taken meanwhile (another store, another program): look again.
    }
}

FileStore::Probe FileStore::probe(const QString& source, const QString& resolvedSource, const QString& destination)
{
    for (int number = 0;; ++number) {
        const QString candidate = number == 0 ? destination : numberedName(destination, number);
        struct stat existing {};
        if (::lstat(QFile::encodeName(candidate).constData(), &existing) != 0)
            return {candidate, std::nullopt};
        if (resolvedSource == (S_ISLNK(existing.st_mode) ? ImportPaths::resolved(candidate) : candidate))
            return {QString(), candidate, true};
        if (contentsEqual(source, candidate))
            return {QString(), candidate, false};
    }
}

bool FileStore::contentsEqual(const QString& first, const QString& second)
{
    QFile a(first);
    QFile b(second);
    if (a.size() != b.size() || !a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
        return false;
    while (!a.atEnd()) {
        const QByteArray left = a.read(chunkSize);
        const QByteArray right = b.read(chunkSize);
        if (left.isEmpty() || left != right)
            return false;
    }
    return b.atEnd();
}

QString FileStore::uniqueDestination(const QString& path)
{
    if (!QFileInfo::exists(path))
        return path;
    for (int counter = 1;; ++counter) {
        const QString candidate = numberedName(path, counter);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

QString FileStore::numberedName(const QString& path, int number)
{
    const QFileInfo info(path);
    const QString base = info.completeBaseName();
    const QString extension = info.suffix();
    const QString name = extension.isEmpty() ? QStringLiteral("%1 (%2)").arg(base).arg(number)
                                             : QStringLiteral("%1 (%2).%3").arg(base).arg(number).arg(extension);
    return info.absolutePath() + u'/' + name;
}

FileStore::Placed FileStore::moveInto(const QString& source, const QString& destination, const Placing& placing)
{
    if (placing && !placing(destination))
        return Placed::refused;
    if (placeWithoutReplacing(source, destination) == 0)
        return Placed::placed;
    return errno == EEXIST ? Placed::taken : Placed::failed;
}

FileStore::Placed FileStore::copyInto(const QString& source, const QString& destination, const Placing& placing, Times times,
                                      std::optional<SizeAndTime>* copiedFrom)
{
    const FileDescriptor input(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (!input.valid() || ::fstat(input.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return Placed::failed;
    if (copiedFrom)
        *copiedFrom = SizeAndTime::of(status);
    const QString folder = destination.left(destination.lastIndexOf(u'/'));
    const mode_t mode = (status.st_mode & 0777) | S_IRUSR | S_IWUSR;
    // Its source's times let a later import know the copy by a look at both (flatCopyOf).
    const timespec kept[2]{status.st_atim, status.st_mtim};
    const auto fill = [&](const FileDescriptor& output) {
        return copyBytes(input.get(), output.get(), status.st_size) && (times == Times::fresh || ::futimens(output.get(), kept) == 0);
    };
    // A copy without a name until it is whole: nothing is left behind by a stop, and the folder is
    // changed once, by the link, instead of by a create and a rename.
    const FileDescriptor unnamed(unnamedFilesWork() ? ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode) : -1);
    if (unnamed.valid()) {
        if (!fill(unnamed))
            return Placed::failed;
        if (placing && !placing(destination))
            return Placed::refused;
        const Linked linked = linkWithoutReplacing(unnamed.get(), destination);
        if (linked == Linked::linked) {
            if (unnamed.close())
                return Placed::placed;
            const int error = errno;
            ::unlink(QFile::encodeName(destination).constData());
            errno = error;
            return Placed::failed;
        }
        if (linked == Linked::taken)
            return Placed::taken;
        if (linked == Linked::failed)
            return Placed::failed;
        // Unnamed files cannot be linked here after all: the named way, copied again.
        unnamedFilesUnavailable();
    } else if (unnamedFilesWork() && !unnamedFilesUnsupported(errno)) {
        return Placed::failed;
    }
    const QString temporary = folder + u'/' + QString::fromLatin1(ImportPaths::partialPrefix) + QUuid::createUuid().toString(QUuid::Id128);
    const QByteArray temporaryName = QFile::encodeName(temporary);
    bool copied = false;
    {
        const FileDescriptor output(::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (!output.valid())
            return Placed::failed;
        copied = fill(output) && output.close();
    }
    if (!copied) {
        ::unlink(temporaryName.constData());
        return Placed::failed;
    }
    if (placing && !placing(destination)) {
        ::unlink(temporaryName.constData());
        return Placed::refused;
    }
    if (placeWithoutReplacing(temporary, destination) == 0)
        return Placed::placed;
    const int error = errno;
    ::unlink(temporaryName.constData());
    errno = error;
    return error == EEXIST ? Placed::taken : Placed::failed;
}

bool FileStore::copyVerified(const QString& source, const QString& destination)
{
    return copyInto(source, destination, {}, Times::fresh) == Placed::placed;
}

namespace {
// A tag write copies, writes and renames within seconds; a staged copy this old is a killed write's.
constexpr std::time_t stagedCopyGraceSeconds = 10 * 60;
} // namespace

int FileStore::removeLeftoverPartials() const
{
    int removed = 0;
    const std::size_t prefixLength = std::strlen(ImportPaths::partialPrefix);
    FolderWalk::Visitor visitor;
    const std::time_t stagedBefore = std::time(nullptr) - stagedCopyGraceSeconds;
    visitor.file = [&](const FolderWalk::Entry& entry) {
        struct stat status {};
        const bool leftover = std::strncmp(entry.name, ImportPaths::partialPrefix, prefixLength) == 0
                              || (StagedCopyName::matches(entry.name)
                                  && ::fstatat(entry.folderDescriptor, entry.name, &status, AT_SYMLINK_NOFOLLOW) == 0
                                  && S_ISREG(status.st_mode) && status.st_mtime < stagedBefore);
        if (!leftover)
            return;
        if (::unlinkat(entry.folderDescriptor, entry.name, 0) == 0)
            ++removed;
        else
            qCWarning(Log::import).noquote() << "Could not remove a half-done copy:" << QFile::decodeName(entry.path);
    };
    // Half-done copies are hidden, and only the library folder's own are removed.
    const FolderWalk::Outcome outcome = FolderWalk::walk(libraryFolder_, FolderWalk::asGivenRules, visitor);
    if (!outcome.complete())
        qCWarning(Log::import).noquote() << "Half-done copies may remain in folders that cannot be listed:" << outcome.describe();
    return removed;
}

void FileStore::removeEmptyFolders(const QString& folder)
{
    const QFileInfoList children = QDir(folder).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& child : children) {
        if (child.isSymLink())
            continue;
        removeEmptyFolders(child.absoluteFilePath());
        removeFolderIfEmpty(child.absoluteFilePath());
    }
}

bool FileStore::removeFolderIfEmpty(const QString& folder)
{
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (entries == QStringList{QStringLiteral(".DS_Store")})
        QFile::remove(folder + QStringLiteral("/.DS_Store"));
    return QDir().rmdir(folder);
}

} // namespace Tolva
