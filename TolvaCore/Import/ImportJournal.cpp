#include "TolvaCore/Import/ImportJournal.h"

#include "TolvaCore/Import/FolderWalk.h"
#include "TolvaCore/Import/ImportPaths.h"

#include "TolvaKernel/LibraryDatabase/LibraryFilePaths.h"

#include "VeskKitCore/Logging/LogCategories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace Tolva {

namespace {

// No name stands first in a journal of the earlier form, which began with a relative path.
constexpr char formLine[] = "/tolva-import-journal 2\n";
// A name noted in the earlier form across lines is looked for across this many at most.
constexpr int earlierFormLinesPerName = 8;

bool isHexDigit(char character)
{
    return std::isxdigit(static_cast<unsigned char>(character)) != 0;
}

// None when the line is not percent-encoded as written.
std::optional<QString> decodedLine(const QByteArray& line)
{
    for (qsizetype index = line.indexOf('%'); index >= 0; index = line.indexOf('%', index + 3)) {
        if (index + 2 >= line.size() || !isHexDigit(line.at(index + 1)) || !isHexDigit(line.at(index + 2)))
            return std::nullopt;
    }
    return QString::fromUtf8(QByteArray::fromPercentEncoding(line));
}

// What a journal names, in order. The last line, when it has no line break, was cut short by a stop
// before its file was put anywhere.
struct Entries {
    QStringList names;
    bool complete = true;
};

Entries currentFormEntries(const QByteArray& contents)
{
    Entries entries;
    QList<QByteArray> lines = contents.mid(qsizetype(sizeof formLine) - 1).split('\n');
    lines.removeLast();
    for (const QByteArray& line : lines) {
        if (const std::optional<QString> name = decodedLine(line))
            entries.names << *name;
        else
            entries.complete = false;
    }
    return entries;
}

// One name a line as it was, so a name with a line break spans lines: a line that names no file is
// joined with those after it while that finds one.
Entries earlierFormEntries(const QString& libraryFolder, const QByteArray& contents)
{
    const QList<QByteArray> lines = contents.split('\n');
    auto exists = [&libraryFolder](const QString& name) {
        const std::optional<QString> path = LibraryFilePaths::resolvedInside(libraryFolder, name);
        return path && QFileInfo(*path).isFile();
    };
    Entries entries;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        QString name = QString::fromUtf8(lines.at(index));
        if (name.isEmpty())
            continue;
        if (!exists(name)) {
            QString joined = name;
            for (qsizetype next = index + 1; next < lines.size() && next - index < earlierFormLinesPerName; ++next) {
                joined += u'\n' + QString::fromUtf8(lines.at(next));
                if (exists(joined)) {
                    name = joined;
                    index = next;
                    break;
                }
            }
        }
        entries.names << name;
    }
    return entries;
}

} // namespace

ImportJournal::ImportJournal(const QString& libraryFolder)
    : libraryFolder_(libraryFolder),
      path_(libraryFolder + u'/' + QString::fromLatin1(filePrefix) + QUuid::createUuid().toString(QUuid::Id128))
{
}

// Left in place unless finished: that is what the next launch looks for.
ImportJournal::~ImportJournal() = default;

namespace {

// The whole of `bytes` in one write: with O_APPEND the kernel puts it at the end in one piece, even
// while other threads append theirs.
bool appendWhole(const FileDescriptor& file, const QByteArray& bytes)
{
    ssize_t written = -1;
    do {
        written = ::write(file.get(), bytes.constData(), static_cast<size_t>(bytes.size()));
    } while (written < 0 && errno == EINTR);
    return written == bytes.size();
}

} // namespace

const FileDescriptor* ImportJournal::opened()
{
    std::call_once(opening_, [this] {
        auto file = std::make_unique<FileDescriptor>(
            ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
        if (!file->valid()) {
            qCWarning(Log::import).noquote() << "Cannot open the import journal" << path_ << qt_error_string(errno);
            return;
        }
        // An empty journal left by a stop before this line names nothing; one with it names its lines.
        if (appendWhole(*file, QByteArray(formLine)))
            file_ = std::move(file);
    });
    return file_.get();
}

bool ImportJournal::record(const QString& storedPath)
{
    const FileDescriptor* file = opened();
    // Written through at once: the kernel keeps it when the process dies.
    return file && appendWhole(*file, ImportPaths::relativePath(libraryFolder_, storedPath).toUtf8().toPercentEncoding("/ ") + '\n');
}

void ImportJournal::finish()
{
    // After the last path was noted: no thread appends any more.
    if (file_)
        file_->close();
    // One left behind only makes the next launch look for songs it already has.
    QFile file(path_);
    if (file.exists() && !file.remove())
        qCWarning(Log::import).noquote() << "Could not remove the import journal" << path_ << file.errorString();
}

QStringList ImportJournal::leftBehind(const QString& libraryFolder)
{
    // The folder may hold every song of the library: its names are read as they are listed, and only a
    // journal's is made a path.
    QStringList journals;
    const std::size_t prefixLength = std::strlen(filePrefix);
    FolderWalk::Visitor visitor;
    visitor.file = [&](const FolderWalk::Entry& entry) {
        if (std::strncmp(entry.name, filePrefix, prefixLength) == 0)
            journals << libraryFolder + u'/' + QFile::decodeName(entry.name);
    };
    visitor.folder = [](const FolderWalk::Entry&) { return false; };
    FolderWalk::walk(libraryFolder, FolderWalk::asGivenRules, visitor);
    journals.sort();
    return journals;
}

ImportJournal::Pending ImportJournal::pendingFiles(const QString& libraryFolder, const QString& journal)
{
    QFile file(journal);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(Log::import).noquote() << "Cannot read the import journal" << journal << file.errorString();
        return {{}, false};
    }
    const QByteArray contents = file.readAll();
    const Entries entries =
        contents.startsWith(formLine) ? currentFormEntries(contents) : earlierFormEntries(libraryFolder, contents);
    Pending pending{{}, entries.complete};
    for (const QString& name : entries.names) {
        const std::optional<QString> path = LibraryFilePaths::resolvedInside(libraryFolder, name);
        if (!path)
            pending.complete = false;
        // A path noted for a store that never happened names nothing.
        else if (QFileInfo(*path).isFile())
            pending.files << *path;
    }
    if (!pending.complete)
        qCWarning(Log::import).noquote() << "The import journal" << journal << "holds lines that name no file in the library folder";
    return pending;
}

} // namespace Tolva
